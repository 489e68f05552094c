#pragma once
// The application's title and its per-user settings store, shared by the window's parts.

#include <QSettings>

inline constexpr const char* kAppTitle = "Kelvane";
// What the About box and `kelvane --version` say.
inline constexpr const char* kVersionText = "Kelvane, Version 1.0";
inline constexpr const char* kSettingsOrganisation = "Local AppWizard-Generated Applications";

// The store under the company key and the application title.
inline QSettings ShellSettings() { return QSettings(kSettingsOrganisation, kAppTitle); }
