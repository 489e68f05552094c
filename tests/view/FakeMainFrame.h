/*
 * Stands in for the main frame by noting each call in public fields, which a test reads directly.
 * Calls whose sequence matters are appended to vectors, some are only counted, and the rest
 * overwrite the values of the call before. Nothing is drawn and no call goes back to the view; the
 * one answer it gives is the scroll position held in the bars. No method clears the records, so
 * they add up over the object's lifetime.
 */
#pragma once
// A main frame that records what the view asks of it, for the interactive-view tests.

#include <string>
#include <vector>

#include "KelvaneView.h"
#include "MainFrameInterface.h"

class CFakeMainFrame : public IMainFrame {
public:
    // Show, refresh and hide calls share one list, so their order relative to each other is kept.
    struct TabCall {
        std::string what;  // "show", "refresh" or "hide"
        int objectType;
        bool keepOtherTabs;
    };
    struct ScrollBar {
        bool shown = false;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
    };

    void ShowObjectTab(const CDrawingObjectParams& params, bool keepOtherTabs) override {
        tabs.push_back({"show", params.GetInt(ParamId::objectType), keepOtherTabs});
    }
    void RefreshObjectTab(const CDrawingObjectParams& params) override {
        // A refresh carries no such flag, so false here is only a filler.
        tabs.push_back({"refresh", params.GetInt(ParamId::objectType), false});
    }
    // The 0 and false are fillers too; check what before reading them.
    void HideObjectTabs() override { tabs.push_back({"hide", 0, false}); }
    void ShowViewDefaults(const CKelvaneView&) override { ++viewDefaults; }
    void FillViewLists(const std::vector<std::string>& modes, int mode, const std::vector<std::string>& detectors,
                       int detector) override {
        displayModes = modes;
        displayMode = mode;
        detectorNames = detectors;
        detectorIndex = detector;
    }
    void ShowFrameIndex(unsigned frame) override { frames.push_back(frame); }
    void SetStatusTexts(const std::string& first, const std::string& second) override {
        status1 = first;
        status2 = second;
    }
    void ShowStatusMessage(const std::string& text) override { messages.push_back(text); }
    void OnFieldDamaged(const std::string& fieldPath) override { damaged.push_back(fieldPath); }
    void SetIsoRange(int minimum, int maximum) override {
        isoMin = minimum;
        isoMax = maximum;
    }
    void SetScrollBar(bool horizontal, bool show, int minimum, int maximum, int position) override {
        ScrollBar& bar = horizontal ? hbar : vbar;
        bar.shown = show;
        // Hiding keeps the old range and position: after a show at position 40, a hide leaves
        // GetScrollPosition returning 40.
        if (show) {
            bar.minimum = minimum;
            bar.maximum = maximum;
            bar.position = position;
        }
    }
    int GetScrollPosition(bool horizontal) const override { return horizontal ? hbar.position : vbar.position; }
    void Repaint() override { ++repaints; }
    void FocusView() override { ++focus; }
    void OnObjectsChanged(const ObjectList* objects) override {
        ++objectsChanged;
        // Only the size is kept, not the pointer, so the list may go away afterwards.
        lastObjectCount = objects != nullptr ? static_cast<int>(objects->size()) : -1;
    }
    void ShowEditMenu(int x, int y) override { menus.push_back({x, y}); }
    void OnHistoryChanged() override { ++historyChanges; }

    std::vector<TabCall> tabs;
    int viewDefaults = 0;
    std::vector<std::string> displayModes;
    int displayMode = -1;
    std::vector<std::string> detectorNames;
    int detectorIndex = -1;
    std::vector<unsigned> frames;
    std::string status1, status2;
    std::vector<std::string> messages;
    std::vector<std::string> damaged;
    int isoMin = 0, isoMax = 0;
    ScrollBar hbar, vbar;
    int repaints = 0;
    int focus = 0;
    int objectsChanged = 0;
    // -2 means no call yet, -1 a null list, 0 an empty one.
    int lastObjectCount = -2;
    std::vector<std::pair<int, int>> menus;
    int historyChanges = 0;
};
