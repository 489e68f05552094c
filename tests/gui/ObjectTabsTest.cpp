// The object-editing tabs on a real X display: every control sends its one parameter with the tab's
// type, every fill routine shows a bag's values, and the tabs come and go with the selection. The
// expected rows below are the documented controls, written out here rather than taken from the
// table that builds the ribbon.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ColorButton.h"
#include "ObjectTabs.h"
#include "Ribbon.h"
#include "ValueLimits.h"

// Drives a CObjectTabs inside a shown window and checks both directions of its traffic against one
// table. On the way out, a row's action is played on a control, and the callbacks installed in
// init record the bags, step names, snaps and order steps that come back. On the way in, the rows'
// values are put in a bag, the tab is refilled from it and the controls are read back as text.
// init and cleanup give each test function and data row a fresh window and empty records. A tab
// has to be shown before its controls are clicked.
Q_DECLARE_METATYPE(CParamValue)

namespace {

using P = ParamId;

// One step of an 8-bit channel on the 0 to 1 scale, 1/255 as a float: 0x40 is 64, and 64 * kByte
// is about 0.251. The expected colour is built from these products and compared with ==, so
// another rounding of the factor could make the colour rows differ.
constexpr float kByte = 0.003921569f;
// Three different channel values, so that swapped channels show up, and opaque, since QColor takes
// full alpha when none is given. Its name() is the #4080c0 that the colour rows expect to read
// back.
const QColor kPicked(0x40, 0x80, 0xc0);
const Color4 kPickedRgba{0x40 * kByte, 0x80 * kByte, 0xc0 * kByte, 1.0f};

// One editing control: where it is, what the user does with it, what the view receives and what
// the control shows after a fill from that value.
struct SEditRow {
    // The object type number, which does three jobs: it finds the tab through TabIndex, it is the
    // objectType the sent bag must carry, and it groups the rows of one tab in the loops below.
    int type;
    // The number kept in the control's commandId property. Together with the type it is the key of
    // Control, and on its own the key of CheckFlag, so check box ids have to differ across all
    // tabs.
    int id;
    // The control's objectName, searched for within one tab's panels and used to name the data
    // rows.
    const char* name;
    // The exact visible text, either the button's own or that of the label whose buddy the control
    // is. It also ends the expected undo step name.
    const char* label;
    const char* panel;
    // The parameter under which the value is sent and, in the fill test, put in the bag. Two rows
    // may share one: both speed line mode lists use speedLineStyle.
    P param;
    const char* action;  // "text:...", "item:...", "click" or "color"
    // Kind and value both count: the threshold row expects a Double, and a Float near the same
    // number would fail. The fill test feeds this same value back in.
    CParamValue sent;
    const char* shown;  // edit text, combo item text, "1" for a checked box or the colour "#rrggbb"
};

// Short names for the factory calls, which fix the kind of an expected value. F(40) is a Float
// although the literal is an int, and that is what the thickness rows compare against.
CParamValue F(float v) { return CParamValue::Float(v); }
CParamValue I(int v) { return CParamValue::Int(v); }
CParamValue B(bool v) { return CParamValue::Bool(v); }
CParamValue Pt(float x, float y) { return CParamValue::Point(Vec2{x, y}); }
CParamValue C() { return CParamValue::Colour(kPickedRgba); }

// Built once, on the first call, and handed out by reference, so the loops below walk it without
// copies. Several actions try the edges of the parsing: abc gives 0, an empty edit gives 0, 3x
// gives 3, 50% gives 0.5, a lone 3.5 in a point edit gives 3.5,0 and 1,2,3 gives 1,2. A control
// added to a tab needs a row here or in ButtonRows, or everyControlIsListed fails.
const std::vector<SEditRow>& EditRows() {
    static const std::vector<SEditRow> rows = {
        // Vortex
        {2, 32798, "ID_RIBBON_VORTEX_COLOR", "Color", "General appearance", P::color, "color", C(),
         "#4080c0"},
        {2, 322, "ID_RIBBON_VORTEX_HALOCOLOR", "Halo", "General appearance", P::haloColor, "color", C(),
         "#4080c0"},
        {2, 323, "ID_RIBBON_VORTEX_ARROW_COLOR", "Arrows", "General appearance", P::arrowColor, "color", C(),
         "#4080c0"},
        {2, 32799, "ID_RIBBON_VORTEX_THICKNESS", "Thickness", "General appearance", P::thickness, "text:40",
         F(40), "40.000"},
        {2, 32800, "ID_RIBBON_VORTEX_STYLE", "Style", "General appearance", P::vortexStyle,
         "item:Counter clockwise spiral", I(2), "Counter clockwise spiral"},
        {2, 32880, "ID_RIBBON_VORTEX_ARROW_DIR", "Arrow direction", "General appearance", P::rotationDir,
         "item:Counter Cloclwise", I(1), "Counter Cloclwise"},
        {2, 32917, "ID_RIBBON_VORTEX_APPEARANCE", "Appearance", "General appearance", P::appearance,
         "item:Double spiral", I(1), "Double spiral"},
        {2, 32856, "ID_RIBBON_VORTEX_ARROW_SIZE", "Arrow size", "General appearance", P::arrowLen, "text:2.5",
         F(2.5f), "2.500"},
        {2, 32865, "ID_RIBBON_VORTEX_NUM_ARROWS", "Number of Arrows", "General appearance", P::numArrows,
         "text:7", I(7), "7"},
        {2, 32801, "ID_RIBBON_VORTEX_CENTER", "Center", "Geometry", P::center, "text:12.5,-3.25",
         Pt(12.5f, -3.25f), "12.500,-3.250"},
        {2, 32802, "ID_RIBBON_VORTEX_RADIUS1", "Radius 1", "Geometry", P::r1, "text:4.5", F(4.5f), "4.500"},
        {2, 32803, "ID_RIBBON_VORTEX_RADIUS2", "Radius 2", "Geometry", P::r2, "text:abc", F(0), "0.000"},
        {2, 32804, "ID_RIBBON_VORTEX_ROTATION", "Rotation", "Geometry", P::rotAngle, "text:-90", F(-90),
         "-90.000"},
        {2, 32806, "ID_RIBBON_VORTEX_REVOLUTIONS", "Revolutions", "Geometry", P::numRevolutions, "text:2.75",
         F(2.75f), "2.750"},
        {2, 32879, "ID_RIBBON_VORTEX_THRESHOLD", "Threshold", "Geometry", P::vortexThreshold, "text:50%",
         CParamValue::Double(0.5), "50%"},
        {2, 32877, "ID_RIBBON_VORTEX_AUTO_ADJUST_SIZE", "Auto adjust size", "Geometry", P::autoAdjustSize,
         "click", B(true), "1"},
        {2, 32882, "ID_RIBBON_VORTEX_TRAJECTORY_TIMESTEPS", "Trajectory len.", "Trajectory",
         P::trajectorySteps, "text:12", I(12), "12"},
        {2, 32884, "ID_RIBBON_VORTEX_TRAJECTORY_SMOOTH", "Smooth", "Trajectory", P::smoothness, "text:3x",
         I(3), "3"},
        {2, 32883, "ID_RIBBON_VORTEX_TRAJECTORY_SHOW", "Show trajectory", "Trajectory", P::showTrajectory,
         "click", B(true), "1"},
        // Stream line
        {5, 32836, "ID_RIBBON_STREAMLINE_COLOR", "Color", "Appearance", P::color, "color", C(), "#4080c0"},
        {5, 337, "ID_RIBBON_STREAMLINE_HALOCOLOR", "Halo", "Appearance", P::haloColor, "color", C(),
         "#4080c0"},
        {5, 325, "ID_RIBBON_STREAMLINE_ARROW_COLOR", "Arrows", "Appearance", P::arrowColor, "color", C(),
         "#4080c0"},
        {5, 32853, "ID_RIBBON_STREAMLINE_THICKNESS", "Thickness", "Appearance", P::thickness, "text:40",
         F(40), "40.000"},
        {5, 32885, "ID_RIBBON_STREAMLINE_SMOOTHNESS", "Smoothness", "Appearance", P::smoothness, "text:4",
         I(4), "4"},
        {5, 32919, "ID_RIBBON_STREAMLINE_ISSTREAMLET", "Is streamlet", "Appearance", P::drawAsDroplet,
         "click", B(true), "1"},
        {5, 32961, "ID_RIBBON_STREAMLINE_NUMSTREAMLETS", "Num. streamlets", "Appearance", P::numDroplets,
         "text:6", I(6), "6"},
        {5, 32852, "ID_RIBBON_STREAMLINE_NUM_ARROWS", "Number of arrows", "Appearance", P::numArrows,
         "text:5", I(5), "5"},
        {5, 32857, "ID_RIBBON_STREAMLINE_ARROW_SIZE", "Arrow size", "Appearance", P::arrowLen, "text:1.25",
         F(1.25f), "1.250"},
        {5, 32851, "ID_RIBBON_STREAMLINE_SHOW_ARROWS", "Show arrows", "Appearance", P::showArrows, "click",
         B(true), "1"},
        {5, 32838, "ID_RIBBON_STREAMLINE_START", "Origin", "Stream line", P::origin, "text:3.5", Pt(3.5f, 0),
         "3.500,0.000"},
        {5, 32839, "ID_RIBBON_STREAMLINE_NUM_STEPS", "Integration steps", "Stream line", P::numSteps,
         "text:250", I(250), "250"},
        {5, 32840, "ID_RIBBON_STREAMLINE_STEP_LEN", "Step length", "Stream line", P::stepLen, "text:0.125",
         F(0.125f), "0.125"},
        // Streak line
        {9, 315, "ID_RIBBON_STREAKLINE_COLOR", "Color", "Appearance", P::color, "color", C(), "#4080c0"},
        {9, 327, "ID_RIBBON_STREAKLINE_HALOCOLOR", "Halo", "Appearance", P::haloColor, "color", C(),
         "#4080c0"},
        {9, 328, "ID_RIBBON_STREAKLINE_ARROWCOLOR", "Arrows", "Appearance", P::arrowColor, "color", C(),
         "#4080c0"},
        {9, 32907, "ID_RIBBON_STREAKLINE_THICKNESS", "Thickness", "Appearance", P::thickness, "text:150",
         F(150), "150.000"},
        {9, 312, "ID_RIBBON_STREAKLINE_SMOOTHNESS", "Smoothness", "Appearance", P::smoothness, "text:2", I(2),
         "2"},
        {9, 32915, "ID_STREAKLINE_AS_PARTICLES", "Render as Particles", "Appearance", P::asParticles, "click",
         B(true), "1"},
        {9, 32966, "ID_RIBBON_STREAKLINE_ISSTREAKLET", "Is streaklet", "Appearance", P::drawAsDroplet,
         "click", B(true), "1"},
        {9, 32968, "ID_RIBBON_STREAKLINE_NUMSTREAKLETS", "Num. streaklets", "Appearance", P::numDroplets,
         "text:3", I(3), "3"},
        {9, 32911, "ID_RIBBON_STREAKLINE_NUM_ARROWS", "Number of arrows", "Appearance", P::numArrows,
         "text:-2", I(-2), "-2"},
        {9, 32908, "ID_RIBBON_STREAKLINE_ARROW_SIZE", "Arrow size", "Appearance", P::arrowLen, "text:0.5",
         F(0.5f), "0.500"},
        {9, 32909, "ID_RIBBON_STREAKLINE_SHOW_ARROWS", "Show arrows", "Appearance", P::showArrows, "click",
         B(true), "1"},
        {9, 32912, "ID_RIBBON_STREAKLINE_ORIGIN", "Origin", "Streak line", P::origin, "text:1,2,3", Pt(1, 2),
         "1.000,2.000"},
        {9, 32913, "ID_RIBBON_STREAKLINE_NUM_STEPS", "Integration steps", "Streak line", P::numSteps,
         "text:", I(0), "0"},
        {9, 32914, "ID_RIBBON_STREAKLINE_STEP_LEN", "Step length", "Streak line", P::stepLen, "text:1e-2",
         F(0.01f), "0.010"},
        {9, 334, "ID_RIBBON_STREAKLINE_STARTFRAME", "Start frame", "Streak line", P::startFrame, "text:8",
         I(8), "8"},
        {9, 333, "ID_RIBBON_STREAKLINE_USE_STARTFRAME", "Fixed start frame", "Streak line",
         P::useFixedStartFrame, "click", B(true), "1"},
        // Path line
        {17, 32894, "ID_RIBBON_PATHLINE_COLOR", "Color", "Appearance", P::color, "color", C(), "#4080c0"},
        {17, 321, "ID_RIBBON_PATHLINE_HALOCOLOR", "Halo", "Appearance", P::haloColor, "color", C(),
         "#4080c0"},
        {17, 324, "ID_RIBBON_PATHLINE_ARROW_COLOR", "Arrows", "Appearance", P::arrowColor, "color", C(),
         "#4080c0"},
        {17, 32895, "ID_RIBBON_PATHLINE_THICKNESS", "Thickness", "Appearance", P::thickness, "text:3.5",
         F(3.5f), "3.500"},
        {17, 32896, "ID_RIBBON_PATHLINE_SMOOTHNESS", "Smoothness", "Appearance", P::smoothness, "text:9",
         I(9), "9"},
        {17, 32918, "ID_RIBBON_PATHLINE_ISPATHLET", "Is pathlet", "Appearance", P::drawAsDroplet, "click",
         B(true), "1"},
        {17, 32962, "ID_RIBBON_PATHLINE_NUMPATHLETS", "Num. pathlets", "Appearance", P::numDroplets, "text:4",
         I(4), "4"},
        {17, 32897, "ID_RIBBON_PATHLINE_NUM_ARROWS", "Number of arrows", "Appearance", P::numArrows, "text:1",
         I(1), "1"},
        {17, 32898, "ID_RIBBON_PATHLINE_ARROW_SIZE", "Arrow size", "Appearance", P::arrowLen, "text:0.75",
         F(0.75f), "0.750"},
        {17, 32899, "ID_RIBBON_PATHLINE_SHOW_ARROWS", "Show arrows", "Appearance", P::showArrows, "click",
         B(true), "1"},
        {17, 32900, "ID_RIBBON_PATHLINE_START", "Origin", "Path line", P::origin, "text:-1.5,2.5",
         Pt(-1.5f, 2.5f), "-1.500,2.500"},
        {17, 32901, "ID_RIBBON_PATHLINE_NUM_STEPS", "Integration steps", "Path line", P::numSteps, "text:100",
         I(100), "100"},
        {17, 32902, "ID_RIBBON_PATHLINE_STEP_LEN", "Step length", "Path line", P::stepLen, "text:0.3",
         F(0.3f), "0.300"},
        {17, 336, "ID_RIBBON_PATHLINE_STARTFRAME", "Start frame", "Path line", P::startFrame, "text:2", I(2),
         "2"},
        {17, 335, "ID_RIBBON_PATHLINE_USE_STARTFRAME", "Fixed start frame", "Path line",
         P::useFixedStartFrame, "click", B(true), "1"},
        // Time line
        {33, 32943, "ID_RIBBON_TIMELINE_COLOR", "Color", "General appearance", P::color, "color", C(),
         "#4080c0"},
        {33, 32794, "ID_RIBBON_TIMELINE_HALOCOLOR", "Halo", "General appearance", P::haloColor, "color", C(),
         "#4080c0"},
        {33, 32947, "ID_RIBBON_TIMELINE_THICKNESS", "Thickness", "General appearance", P::thickness,
         "text:60", F(60), "60.000"},
        {33, 32948, "ID_RIBBON_TIMELINE_SMOOTHNESS", "Smooth", "General appearance", P::smoothness, "text:5",
         I(5), "5"},
        {33, 32944, "ID_RIBBON_TIMELINE_SEED_START", "Seed line start", "Time line", P::origin, "text:10,20",
         Pt(10, 20), "10.000,20.000"},
        {33, 32949, "ID_RIBBON_TIMELINE_SEED_END", "Seed line end", "Time line", P::ptEnd, "text:30,40.5",
         Pt(30, 40.5f), "30.000,40.500"},
        {33, 32950, "ID_RIBBON_TIMELINE_SEEDLINE_SAMPLES", "Seed samples", "Time line", P::numSamples,
         "text:64", I(64), "64"},
        {33, 32952, "ID_RIBBON_TIMELINE_INTEGRATIONSTEPS", "Integration steps", "Time line", P::numSteps,
         "text:20", I(20), "20"},
        {33, 32951, "ID_RIBBON_TIMELINE_STEP_SIZE", "Step size", "Time line", P::stepLen, "text:0.25",
         F(0.25f), "0.250"},
        {33, 32953, "ID_RIBBON_TIMELINE_SHOW_SEEDINGLINE", "Show seeding line", "Time line", P::showSeedline,
         "click", B(true), "1"},
        {33, 32945, "ID_RIBBON_TIMELINE_START_FRAME", "Start frame", "Time line", P::startFrame, "text:11",
         I(11), "11"},
        {33, 32946, "ID_RIBBON_TIMELINE_FIXED_START_FRAME", "Fixed start frame", "Time line",
         P::useFixedStartFrame, "click", B(true), "1"},
        {33, 32954, "ID_RIBBON_TIMELINE_SHOW_TRAJECTORY", "Show trajectory", "Time line", P::showTrajectory,
         "click", B(true), "1"},
        // Rectangle
        {64, 32821, "ID_RIBBON_RECT_COLOR", "Color", "Appearance", P::color, "color", C(), "#4080c0"},
        {64, 32822, "ID_RIBBON_RECT_THICKNESS", "Thickness", "Appearance", P::thickness, "text:2", F(2),
         "2.000"},
        {64, 32823, "ID_RIBBON_RECT_SOLID", "Solid", "Appearance", P::IsSolid, "click", B(true), "1"},
        {64, 32929, "ID_RIBBON_RECT_HATCHED", "Hatched", "Appearance", P::hatched, "click", B(true), "1"},
        {64, 32815, "ID_RIBBON_RECT_CENTER", "Center", "Geometry", P::center, "text:5,6", Pt(5, 6),
         "5.000,6.000"},
        {64, 32813, "ID_RIBBON_RECT_WIDTH", "Width", "Geometry", P::width, "text:7.5", F(7.5f), "7.500"},
        {64, 32814, "ID_RIBBON_RECT_HEIGHT", "Height", "Geometry", P::height, "text:8.5", F(8.5f), "8.500"},
        {64, 32816, "ID_RIBBON_RECT_ROTATION", "Rotation", "Geometry", P::rotAngle, "text:45", F(45),
         "45.000"},
        // Ellipse
        {256, 32824, "ID_RIBBON_ELLIPSE_COLOR", "Color", "Appearance", P::color, "color", C(), "#4080c0"},
        {256, 32825, "ID_RIBBON_ELLIPSE_THICKNESS", "Thickness", "Appearance", P::thickness, "text:1.5",
         F(1.5f), "1.500"},
        {256, 32833, "ID_RIBBON_ELLIPSE_SOLID", "Solid", "Appearance", P::IsSolid, "click", B(true), "1"},
        {256, 32930, "ID_RIBBON_ELLIPSE_HATCHED", "Hatched", "Appearance", P::hatched, "click", B(true), "1"},
        {256, 32827, "ID_RIBBON_ELLIPSE_CENTER", "Center", "Geometry", P::center, "text:-4,9", Pt(-4, 9),
         "-4.000,9.000"},
        {256, 32828, "ID_RIBBON_ELLIPSE_RADIUS1", "Radius1", "Geometry", P::r1, "text:3", F(3), "3.000"},
        {256, 32829, "ID_RIBBON_ELLIPSE_RADIUS2", "Radius2", "Geometry", P::r2, "text:2", F(2), "2.000"},
        {256, 32830, "ID_RIBBON_ELLIPSE_ROTATION", "Rotation", "Geometry", P::rotAngle, "text:30", F(30),
         "30.000"},
        // Triangle
        {128, 32810, "ID_RIBBON_TRIANGLE_COLOR", "Color", "Appearance", P::color, "color", C(), "#4080c0"},
        {128, 32811, "ID_RIBBON_TRIANGLE_THICKNESS", "Thickness", "Appearance", P::thickness, "text:4", F(4),
         "4.000"},
        {128, 32832, "ID_RIBBON_TRIANGLE_SOLID", "Solid", "Appearance", P::IsSolid, "click", B(true), "1"},
        {128, 32931, "ID_RIBBON_TRIANGLE_HATCHED", "Hatched", "Appearance", P::hatched, "click", B(true),
         "1"},
        {128, 32817, "ID_RIBBON_TRIANGLE_POINT1", "Width", "Geometry", P::width, "text:6", F(6), "6.000"},
        {128, 32818, "ID_RIBBON_TRIANGLE_POINT2", "Height", "Geometry", P::height, "text:5", F(5), "5.000"},
        {128, 32819, "ID_RIBBON_TRIANGLE_POINT3", "Center", "Geometry", P::center, "text:1,1", Pt(1, 1),
         "1.000,1.000"},
        {128, 32820, "ID_RIBBON_TRIANGLE_ROTATION", "Rotation", "Geometry", P::rotAngle, "text:120", F(120),
         "120.000"},
        // Speed line (the other mode list shows its constant item)
        {16384, 32932, "ID_RIBBON_SPEEDLINE_COLOR", "Color", "Appearance", P::color, "color", C(), "#4080c0"},
        {16384, 32958, "ID_RIBBON_SPEEDLINE_HALO", "Halo", "Appearance", P::haloColor, "color", C(),
         "#4080c0"},
        {16384, 32934, "ID_RIBBON_SPEEDLINE_TRANSPARENCYMODE", "Transparency", "Appearance",
         P::speedLineStyle, "item:Decreasing alpha", I(3), "Decreasing alpha"},
        {16384, 32940, "ID_RIBBON_SPEEDLINE_ALPHA_MAX", "Max. alpha", "Appearance", P::alpha, "text:0.8",
         F(0.8f), "0.800"},
        {16384, 32941, "ID_RIBBON_SPEEDLINE_ALPHA_MIN", "Min. alpha", "Appearance", P::alphaMin, "text:0.1",
         F(0.1f), "0.100"},
        {16384, 32935, "ID_RIBBON_SPEEDLINE_THICKNESSMODE", "Thickness", "Appearance", P::speedLineStyle,
         "item:Increasing thickness", I(16), "Increasing thickness"},
        {16384, 32955, "ID_RIBBON_SPEEDLINE_THICKNESS_MAX", "Max. thickness", "Appearance", P::thickness,
         "text:6", F(6), "6.000"},
        {16384, 32960, "ID_RIBBON_SPEEDLINE_THICKNESS_MIN", "Min. thickness", "Appearance", P::thicknessMin,
         "text:1", F(1), "1.000"},
    };
    return rows;
}

// The buttons that send no parameter of their own.
enum EButtonEffect { SNAP, RECALCULATE, TO_BACKGROUND, BACKWARD, TO_FRONT, FORWARD };
// One push button and what a click on it must cause. The last four effects stand in the order of
// the steps array in buttonsActThroughTheView, which is indexed by their distance from
// TO_BACKGROUND, so the enum and that array have to change together.
struct SButtonRow {
    int type;
    int id;
    // The same name can occur under several types: ID_RIBBON_TO_BACKGROUND is on seven tabs, which
    // is why look-ups go by type and name together.
    const char* name;
    const char* panel;
    EButtonEffect effect;
    const char* tip;  // null when the button has no description
};

// Makes a new vector on each call: the six vortex buttons, then four ordering buttons for each of
// six further types, 30 rows in all.
std::vector<SButtonRow> ButtonRows() {
    std::vector<SButtonRow> rows = {
        {2, 32858, "ID_RIBBON_VORTEX_SNAP_TO_CORE", "Geometry", SNAP, nullptr},
        {2, 32793, "ID_RIBBON_VORTEX_TRAJECTORY_CALCULATE", "Trajectory", RECALCULATE, nullptr},
        {2, 32860, "ID_RIBBON_TO_BACKGROUND", "Ordering", TO_BACKGROUND, "Move to background"},
        {2, 32861, "ID_RIBBIN_BACKWARD", "Ordering", BACKWARD, "Move one layer backward"},
        {2, 32862, "ID_RIBBON_TO_FRONT", "Ordering", TO_FRONT, "Bring to front"},
        {2, 32864, "ID_RIBBIN_FORWARD", "Ordering", FORWARD, "Move one layer forward"},
    };
    // The time line (33) and the speed line (16384) are left out, as they have no Ordering panel.
    // These tabs share the ids 32860 and 32862 with the vortex tab but use 32891 and 32892 for
    // backward and forward, where the vortex has 32861 and 32864.
    for (int type : {5, 9, 17, 64, 256, 128}) {
        rows.push_back(
            {type, 32860, "ID_RIBBON_TO_BACKGROUND", "Ordering", TO_BACKGROUND, "Move to background"});
        rows.push_back({type, 32891, "ID_RIBBON_BACKWARD", "Ordering", BACKWARD, "Move one layer backward"});
        rows.push_back({type, 32862, "ID_RIBBON_TO_FRONT", "Ordering", TO_FRONT, "Bring to front"});
        rows.push_back({type, 32892, "ID_RIBBON_FORWARD", "Ordering", FORWARD, "Move one layer forward"});
    }
    return rows;
}

// In the ribbon's tab order, left to right, not in numeric order. selectionDecidesWhichTabsShow
// collects the visible types in this order, so its expected lists depend on it.
const int kAllTypes[] = {2, 5, 9, 17, 33, 64, 256, 128, 16384};

// QColor::name() gives lower-case #rrggbb, the form the rows use. Alpha is not part of that text,
// so it is covered only by the comparison of the sent value.
QString Hex(const QColor& c) { return c.name(); }

// Completes the messages of the overlap check, where Shown has nothing to say about a label or a
// plain push button. Other widgets give an empty string.
QString LabelText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return QString();
}

// The text a control shows: edit text, combo item, "1"/"0" for a check box, colour as "#rrggbb".
QString Shown(QWidget* control) {
    // A cast to the wrong widget class gives null, so the first match decides. A check box has a
    // text too, but that is its caption and not its value, hence the 1 or 0.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    if (auto* box = qobject_cast<QCheckBox*>(control)) return box->isChecked() ? "1" : "0";
    if (auto* button = qobject_cast<CColorButton*>(control)) return Hex(button->Color());
    return QString();
}

// The walk starts at the widget itself and climbs the parents, so a control nested in inner
// containers still finds its panel. LabelOf uses the result without a null test, which holds for
// controls that came from Find, since it searches inside panels.
CRibbonPanel* PanelOf(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (auto* panel = qobject_cast<CRibbonPanel*>(w)) return panel;
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots as tests, in order of declaration. A slot whose name ends in
// _data fills the table for the slot of the same name without that ending, and init and cleanup
// run around every single data row.
class CObjectTabsTest : public QObject {
    Q_OBJECT
private:
    // Owns the window. The ribbon becomes its child through the layout and is deleted with it, so
    // the raw pointers below may be used only between init and cleanup.
    std::unique_ptr<QWidget> window_;
    CRibbon* ribbon_ = nullptr;
    CObjectTabs* tabs_ = nullptr;
    // Index of the plain Home tab, which init adds before the object tabs. It is the tab expected
    // to be current once no object tab shows.
    int home_ = -1;
    // A copy of each bag passed to sendToView, in order of arrival. init empties it, and a test
    // that cares about one action may clear it again just before.
    std::vector<CDrawingObjectParams> sent_;
    // The step name that came with each bag.
    std::vector<std::string> stepNames_;
    int snaps_ = 0;
    // Recorded apart from sent_, so that a test can tell that a click on an ordering button gave a
    // step and no bag.
    std::vector<CKelvaneView::EOrderStep> orders_;

    // Shows a type's tab from a bag holding only its type; the Speed line tab comes with a vortex
    // showing its trajectory.
    void ShowTab(int type) {
        CDrawingObjectParams bag;
        if (type == OT_SPEED_LINE) {
            auto trajectory = std::make_shared<CDrawingObjectParams>();
            // The trajectory bag has to name the speed line as its own type. With OT_POLY_LINE
            // instead, trajectoryBagOfAnotherTypeIsIgnored expects no Speed line tab at all.
            trajectory->SetInt(P::objectType, OT_SPEED_LINE);
            bag.SetInt(P::objectType, OT_VORTEX);
            bag.SetBool(P::showTrajectory, true);
            bag.SetTrajectoryParams(trajectory);
        } else {
            bag.SetInt(P::objectType, type);
        }
        // False drops the tabs of an earlier selection, so just this tab, or the pair of vortex
        // and speed line, is left.
        tabs_->ShowObjectTab(bag, false);
        // Lets pending layout and show events run, so that a control has its place and size before
        // the mouse is aimed at it.
        QApplication::processEvents();
    }

    // A control found by its resource name among the panels of a type's tab.
    QWidget* Find(int type, const QString& name) {
        // A type without a tab has the index -1. It becomes a null result here, before Panels is
        // asked for it.
        const int tab = tabs_->TabIndex(type);
        if (tab < 0) return nullptr;
        // A widget counts only if it has the commandId property, the same test
        // everyControlIsListed uses. The same name may stand in another tab, so only this tab's
        // panels are searched. Hidden tabs can be searched too, which several tests rely on before
        // they show one.
        for (CRibbonPanel* panel : ribbon_->Panels(tab))
            for (QWidget* widget : panel->findChildren<QWidget*>(name))
                if (widget->property("commandId").isValid()) return widget;
        return nullptr;
    }

    // What labels a control: its own text or the label whose buddy it is.
    QString LabelOf(QWidget* control) {
        // Buttons and check boxes carry their caption themselves; edits and lists are named by a
        // separate QLabel.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
        // Only labels of the control's own panel are looked at. If none has it as buddy, the empty
        // result fails against the expected label.
        for (QLabel* label : PanelOf(control)->findChildren<QLabel*>())
            if (label->buddy() == control) return label->text();
        return QString();
    }

    // Replaces the edit's contents as a user would and ends with Return, which makes the edit take
    // the text. Callers that count bags expect exactly one per call.
    static void Commit(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        // With everything selected, the first key typed replaces the old text instead of adding to
        // it.
        edit->selectAll();
        // Typing an empty string would press no key and leave the old text in place, so Delete
        // removes the selection instead. The streak line's steps row, with nothing after its text:
        // prefix, goes this way.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            QTest::keyClicks(edit, text);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Picks a combo item the way the user does: open the list and click the item.
    static bool Pick(QComboBox* combo, const QString& text) {
        // findText matches the whole text and its case, so a row has to spell an item just as the
        // list does. An unknown text gives -1 and ends the call before a popup is opened.
        const int index = combo->findText(text);
        if (index < 0) return false;
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        // The popup is a window of its own, and a click sent before it is on screen could be lost.
        if (!QTest::qWaitForWindowExposed(view->window())) return false;
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // view around it.
        const QRect item = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        // Gives the popup time to close and the choice to be handled before the caller looks at
        // the bags.
        QTest::qWait(50);
        // True says that the item is current, even if it was so before the click. Whether a bag
        // was sent is for the caller to check.
        return combo->currentIndex() == index;
    }

    // Performs a row's action on its control.
    bool Act(QWidget* control, const QString& action) {
        if (action == "color") {
            auto* button = qobject_cast<CColorButton*>(control);
            if (button == nullptr) return false;
            // The colour is handed to Choose, with no dialog to operate. The caller then expects
            // the same single bag as from any other edit.
            button->Choose(kPicked);
        } else if (action == "click") {
            auto* box = qobject_cast<QCheckBox*>(control);
            if (box == nullptr) return false;
            // Aimed near the left edge at half height, where the box itself is. Without a position
            // QTest clicks the centre, which can lie beyond the caption when the widget is wider
            // than its contents, and such a click does not toggle a QCheckBox.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        } else if (action.startsWith("text:")) {
            auto* edit = qobject_cast<QLineEdit*>(control);
            if (edit == nullptr) return false;
            // Both prefixes, text: and item:, are five characters long, so mid(5) leaves the
            // argument: text:-90 gives -90.
            Commit(edit, action.mid(5));
        } else if (action.startsWith("item:")) {
            auto* combo = qobject_cast<QComboBox*>(control);
            if (combo == nullptr || !Pick(combo, action.mid(5))) return false;
        } else {
            // A misspelt action fails the row right here, with the control untouched.
            return false;
        }
        return true;
    }

    const SEditRow* Row(int type, int id) {
        for (const SEditRow& row : EditRows())
            if (row.type == type && row.id == id) return &row;
        return nullptr;
    }

private slots:
    // Runs once, before all tests. The sent column of controlSendsItsParameter keeps CParamValue
    // objects as test data, for which Qt's meta-type system has to know the type.
    void initTestCase() { qRegisterMetaType<CParamValue>(); }

    // Builds the window in a fixed order: ribbon and Home tab first, then the object tabs, then
    // the callbacks. Nothing done while building can therefore end up in the records.
    void init() {
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        column->setContentsMargins(0, 0, 0, 0);
        ribbon_ = new CRibbon(window_.get());
        // Home comes first, so the object tabs get higher indices.
        // tabsAreAddedHiddenInOrderWithTheirPanels starts its comparison from this one.
        home_ = ribbon_->AddTab("Home");
        ribbon_->AddPanel(home_, "General");
        column->addWidget(ribbon_);
        column->addStretch(1);
        tabs_ = new CObjectTabs(ribbon_, window_.get());
        // Fills the two speed line lists. speedLineListsAndTheirStyle calls it a second time to
        // show that the items are not doubled.
        tabs_->FillSpeedLineLists();
        // One test object lives through all the tests, so what the last one recorded has to be
        // cleared here.
        sent_.clear();
        snaps_ = 0;
        orders_.clear();
        stepNames_.clear();
        // The three callbacks take the place of the view. The bag arrives by reference and is
        // copied, so that a test can examine it after the call has returned.
        tabs_->sendToView = [this](const CDrawingObjectParams& bag, const std::string& stepName) {
            sent_.push_back(bag);
            stepNames_.push_back(stepName);
        };
        tabs_->snapToVortexCore = [this] { ++snaps_; };
        tabs_->orderSelection = [this](CKelvaneView::EOrderStep step) { orders_.push_back(step); };
        // Wide enough for the fullest tab: filledTabsFitTheRibbon demands that the last panel ends
        // inside this width.
        window_->resize(1600, 300);
        window_->show();
        // If the window does not get on screen, the failure here makes Qt Test skip the test
        // function, whose clicks would have nothing to hit.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanup() {
        // Cleared before the window goes, so that no pointer to the tabs is left here once the
        // ribbon they work on is deleted.
        tabs_ = nullptr;
        window_.reset();
    }

    void tabsAreAddedHiddenInOrderWithTheirPanels() {
        const struct {
            int type;
            const char* title;
            QStringList panels;
        } expected[] = {
            {2, "Vortex", {"General appearance", "Geometry", "Trajectory", "Ordering"}},
            {5, "Stream line", {"Appearance", "Stream line", "Ordering"}},
            {9, "Streak line", {"Appearance", "Streak line", "Ordering"}},
            {17, "Path line", {"Appearance", "Path line", "Ordering"}},
            {33, "Time line", {"General appearance", "Time line"}},
            {64, "Rectangle", {"Appearance", "Geometry", "Ordering"}},
            {256, "Ellipse", {"Appearance", "Geometry", "Ordering"}},
            {128, "Triangle", {"Appearance", "Geometry", "Ordering"}},
            {16384, "Speed line", {"Appearance"}},
        };
        // Starting from Home and asking for a higher index each time checks two things at once:
        // the order of the nine tabs and, since a missing tab gives -1, that each of them exists.
        int previous = home_;
        for (const auto& tab : expected) {
            const int index = tabs_->TabIndex(tab.type);
            QVERIFY2(index > previous, tab.title);
            previous = index;
            QCOMPARE(ribbon_->TabTitle(index), QString(tab.title));
            // A contextual tab exists from the start but stays hidden until a selection brings it
            // up. No object has been shown at this point.
            QVERIFY(ribbon_->IsContextual(index));
            QVERIFY(!ribbon_->IsTabVisible(index));
            QStringList captions;
            for (CRibbonPanel* panel : ribbon_->Panels(index)) captions << panel->Caption();
            QCOMPARE(captions, tab.panels);
        }
        // OT_LINE is a type without a tab. Before the first selection the fill type is OT_UNKNOWN
        // and not that of the first tab.
        QCOMPARE(tabs_->TabIndex(OT_LINE), -1);
        QCOMPARE(tabs_->CurrentFillType(), int(OT_UNKNOWN));
    }

    void everyControlIsListed() {
        // The rows above name every control of every tab: none more, none missing.
        for (int type : kAllTypes) {
            // Names are compared as sets, so the order in which controls were created does not
            // matter here.
            std::set<QString> expected;
            for (const SEditRow& row : EditRows())
                if (row.type == type) expected.insert(row.name);
            for (const SButtonRow& row : ButtonRows())
                if (row.type == type) expected.insert(row.name);
            std::set<QString> found;
            int controls = 0;
            // findChildren goes down through all levels, so controls in inner containers are found
            // as well. Widgets without a commandId, such as the labels, stay out.
            for (CRibbonPanel* panel : ribbon_->Panels(tabs_->TabIndex(type)))
                for (QWidget* widget : panel->findChildren<QWidget*>())
                    if (widget->property("commandId").isValid()) {
                        found.insert(widget->objectName());
                        ++controls;
                    }
            QCOMPARE(found, expected);
            // A name used twice in one tab would disappear in the set, so the plain count is
            // compared too. For the vortex both come to 25: 19 edit rows and 6 buttons.
            QCOMPARE(controls, int(expected.size()));
        }
    }

    void controlSendsItsParameter_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("action");
        QTest::addColumn<CParamValue>("sent");
        // The type goes into the name of the data row, as in 2 ID_RIBBON_VORTEX_COLOR, so that a
        // failure tells the tab. The parameter travels as an int and is cast back to ParamId in
        // the test.
        for (const SEditRow& row : EditRows())
            QTest::newRow(QString("%1 %2").arg(row.type).arg(row.name).toUtf8().constData())
                << row.type << row.id << QString(row.name) << QString(row.label) << QString(row.panel)
                << int(row.param) << QString(row.action) << row.sent;
    }

    void controlSendsItsParameter() {
        QFETCH(int, type);
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, panel);
        QFETCH(int, param);
        QFETCH(QString, action);
        QFETCH(CParamValue, sent);
        // The tab is filled from a bag with hardly anything in it, so check boxes start clear and
        // lists stand at their first item. That is why click rows can expect true, and why the
        // speed line lists send 3 and 16 alone: the other list adds 0.
        ShowTab(type);
        QWidget* control = Find(type, name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->property("commandId").toInt(), id);
        // The control found by its name and the one the tabs keep under type and id have to be the
        // same widget.
        QCOMPARE(tabs_->Control(type, id), control);
        QCOMPARE(LabelOf(control), label);
        QCOMPARE(PanelOf(control)->Caption(), panel);
        // Only a visible control can take real clicks and focus. This also shows that ShowTab made
        // the right tab current.
        QVERIFY(control->isVisible());
        sent_.clear();
        QVERIFY(Act(control, action));
        // One action, one bag. A control that sent something on each key and again on Return would
        // fail here.
        QCOMPARE(sent_.size(), std::size_t(1));
        const CDrawingObjectParams& bag = sent_.back();
        // The bag holds the object type and the edited parameter and nothing else, so an edit does
        // not carry the object's other values along.
        QCOMPARE(bag.Size(), std::size_t(2));
        const CParamValue* objectType = bag.Find(P::objectType);
        QVERIFY(objectType != nullptr);
        QCOMPARE(objectType->Kind(), VK_INT);
        // On the Speed line tab this is 16384 although a vortex is selected, because those edits
        // address its trajectory.
        QCOMPARE(objectType->AsInt(), type);
        const CParamValue* value = bag.Find(static_cast<ParamId>(param));
        QVERIFY(value != nullptr);
        // The kind is compared on its own first, so that a right number of the wrong kind is
        // reported as just that.
        QCOMPARE(value->Kind(), sent.Kind());
        QVERIFY2(*value == sent, qPrintable(QString::fromStdString(value->Text())));
        // The edit is one step of the undo history, named as the user sees it: tab and label.
        QCOMPARE(stepNames_.size(), std::size_t(1));
        // For the thickness edit of type 2 this reads Vortex: Thickness.
        QCOMPARE(QString::fromStdString(stepNames_.back()), ribbon_->TabTitle(tabs_->TabIndex(type)) + ": " + label);
        // A check box shows the flag it sent.
        if (action == "click") {
            QCOMPARE(tabs_->CheckFlag(id), true);
            QVERIFY(qobject_cast<QCheckBox*>(control)->isChecked());
        }
    }

    void buttonsActThroughTheView_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("tip");
        // The ordering buttons repeat their names under several types, so the type is again part
        // of the row's name. A null tip becomes an empty string, which equals the toolTip() of a
        // button that has none.
        for (const SButtonRow& row : ButtonRows())
            QTest::newRow(QString("%1 %2").arg(row.type).arg(row.name).toUtf8().constData())
                << row.type << QString(row.name) << row.id << QString(row.panel) << int(row.effect)
                << QString(row.tip == nullptr ? "" : row.tip);
    }

    void buttonsActThroughTheView() {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QString, panel);
        QFETCH(int, effect);
        QFETCH(QString, tip);
        ShowTab(type);
        auto* button = qobject_cast<QAbstractButton*>(Find(type, name));
        QVERIFY(button != nullptr);
        QCOMPARE(button->property("commandId").toInt(), id);
        QCOMPARE(PanelOf(button)->Caption(), panel);
        QCOMPARE(button->toolTip(), tip);
        if (effect == RECALCULATE) {
            // The length edit's text as it stands, committed or not.
            qobject_cast<QLineEdit*>(Find(type, "ID_RIBBON_VORTEX_TRAJECTORY_TIMESTEPS"))->setText("15");
        }
        // setText above did not commit the edit, so a bag that arrives now comes from the button
        // alone.
        QTest::mouseClick(button, Qt::LeftButton);
        // Indexed by effect - TO_BACKGROUND. BACKWARD is 3 and TO_BACKGROUND is 2, so a backward
        // button looks at entry 1, ORDER_BACKWARD.
        const CKelvaneView::EOrderStep steps[] = {CKelvaneView::ORDER_TO_BACKGROUND,
                                                  CKelvaneView::ORDER_BACKWARD, CKelvaneView::ORDER_TO_FRONT,
                                                  CKelvaneView::ORDER_FORWARD};
        switch (effect) {
            case SNAP:
                // Snapping is asked for through its own callback, without a bag.
                QCOMPARE(snaps_, 1);
                QVERIFY(sent_.empty());
                break;
            case RECALCULATE:
                // The button sends the length in the form of a normal edit, an Int beside the
                // object type, but under a step name of its own.
                QCOMPARE(sent_.size(), std::size_t(1));
                QCOMPARE(sent_[0].Size(), std::size_t(2));
                QCOMPARE(sent_[0].GetInt(P::objectType), 2);
                QCOMPARE(sent_[0].Find(P::trajectorySteps)->Kind(), VK_INT);
                QCOMPARE(sent_[0].GetInt(P::trajectorySteps), 15);
                QCOMPARE(stepNames_, std::vector<std::string>({"Vortex: Recalculate"}));
                break;
            default:
                // The four ordering effects share this branch. Each has to give one step, and
                // neither a bag nor a snap.
                QCOMPARE(orders_.size(), std::size_t(1));
                QCOMPARE(orders_[0], steps[effect - TO_BACKGROUND]);
                QVERIFY(sent_.empty());
                QCOMPARE(snaps_, 0);
        }
    }

    void ordersButtonLabels() {
        // Only the move to background is labelled (on two lines); its text differs between the tabs.
        auto label = [this](int type) {
            // The line break in the caption is turned into a space before the comparison. The
            // controls exist while their tabs are hidden, so no tab is shown first.
            return qobject_cast<QAbstractButton*>(Find(type, "ID_RIBBON_TO_BACKGROUND"))->text().replace('\n', ' ');
        };
        // QCOMPARE minds the case, and the capital B is the whole difference between the two
        // groups.
        for (int type : {2, 64, 256, 128}) QCOMPARE(label(type), QString("Move to Background"));
        for (int type : {5, 9, 17}) QCOMPARE(label(type), QString("Move to background"));
    }

    void descriptionsAreTooltips() {
        const struct {
            int type;
            const char* name;
            const char* tip;
        } tips[] = {
            {2, "ID_RIBBON_VORTEX_TRAJECTORY_TIMESTEPS",
             "Number of time steps the trajectory extends backwards in time"},
            {2, "ID_RIBBON_VORTEX_TRAJECTORY_SHOW", "Show/hide the trajectory"},
            {2, "ID_RIBBON_VORTEX_TRAJECTORY_SMOOTH",
             "Smoothing factor to get a nicer approximation of the path"},
            {5, "ID_RIBBON_STREAMLINE_ISSTREAMLET", "Display this steram line as streamlet(s)."},
            {5, "ID_RIBBON_STREAMLINE_NUMSTREAMLETS", "Number of streamlets to represent this stream line."},
        };
        // The texts have to match letter for letter, so each string stands here just as the ribbon
        // shows it.
        for (const auto& t : tips) QCOMPARE(Find(t.type, t.name)->toolTip(), QString(t.tip));
    }

    void fillShowsTheBag_data() {
        QTest::addColumn<int>("type");
        for (int type : kAllTypes) QTest::newRow(qPrintable(QString::number(type))) << type;
    }

    // Fills a tab twice through RefreshObjectTab, first from a bag with the rows' values and then
    // from one with nothing but the type. The first pass shows that each control takes its value,
    // the second that an old value does not stay when its parameter is missing.
    void fillShowsTheBag() {
        QFETCH(int, type);
        ShowTab(type);
        // Stale contents first, so that a control the fill skips is caught.
        for (const SEditRow& row : EditRows())
            if (row.type == type)
                if (auto* edit = qobject_cast<QLineEdit*>(Find(type, row.name))) edit->setText("stale");
        CDrawingObjectParams bag;
        bag.SetInt(P::objectType, type);
        // These are the values controlSendsItsParameter expects to be sent, so what goes out has
        // to be readable on the way in. The hatched rows use the hatched parameter here;
        // hatchedShowsTheStoredStippling covers drawStippled.
        for (const SEditRow& row : EditRows())
            if (row.type == type) bag.Set(row.param, row.sent);
        // Two rows write speedLineStyle, 3 and 16, and the later one alone would leave the
        // transparency list at 0. The combined 19 holds both. It is a UInt here while the lists
        // send an Int, so the fill has to accept this kind as well.
        if (type == OT_SPEED_LINE) bag.SetUInt(P::speedLineStyle, 3 | 16);
        if (type == OT_SPEED_LINE) {
            // Filled as the trajectory of a vortex.
            CDrawingObjectParams vortex;
            vortex.SetInt(P::objectType, OT_VORTEX);
            vortex.SetBool(P::showTrajectory, true);
            // The bag is copied into a shared one. The vortex around it carries only its type and
            // the flag that its trajectory is shown.
            vortex.SetTrajectoryParams(std::make_shared<CDrawingObjectParams>(bag));
            tabs_->RefreshObjectTab(vortex);
        } else {
            tabs_->RefreshObjectTab(bag);
        }
        for (const SEditRow& row : EditRows()) {
            if (row.type != type) continue;
            QWidget* control = Find(type, row.name);
            // The text is compared and not the number, which also fixes the format: three decimals
            // for floats and points, a whole percentage for the threshold.
            QVERIFY2(Shown(control) == row.shown,
                     qPrintable(QString("%1 shows %2").arg(row.name, Shown(control))));
            // The tabs keep a flag of their own beside the check box, and a fill has to bring both
            // to the same state.
            if (qobject_cast<QCheckBox*>(control) != nullptr) QVERIFY2(tabs_->CheckFlag(row.id), row.name);
        }

        // Missing parameters read as the bag's defaults.
        CDrawingObjectParams empty;
        empty.SetInt(P::objectType, type);
        if (type == OT_SPEED_LINE) {
            CDrawingObjectParams vortex;
            vortex.SetInt(P::objectType, OT_VORTEX);
            vortex.SetBool(P::showTrajectory, true);
            vortex.SetTrajectoryParams(std::make_shared<CDrawingObjectParams>(empty));
            tabs_->RefreshObjectTab(vortex);
        } else {
            tabs_->RefreshObjectTab(empty);
        }
        for (const SEditRow& row : EditRows()) {
            if (row.type != type) continue;
            QWidget* control = Find(type, row.name);
            const QString shown = Shown(control);
            QString expected;
            // The default follows from the kind alone: zero in that control's format, black for a
            // colour, unchecked for a flag.
            switch (row.sent.Kind()) {
                case VK_COLOR:
                    expected = "#000000";
                    break;
                case VK_FLOAT:
                    expected = "0.000";
                    break;
                case VK_INT:
                    expected = "0";
                    break;
                case VK_POINT:
                    expected = "0.000,0.000";
                    break;
                case VK_BOOL:
                    expected = "0";
                    break;
                case VK_DOUBLE:
                    expected = "0%";
                    break;
                default:
                    break;
            }
            // A list shows words, so its text cannot be compared with the expected 0. The data and
            // the index of its first item are checked instead, also for both speed line lists,
            // whose missing style reads as 0.
            if (qobject_cast<QComboBox*>(control) != nullptr)
                QVERIFY2(qobject_cast<QComboBox*>(control)->currentData().toInt() == 0 &&
                             qobject_cast<QComboBox*>(control)->currentIndex() == 0,
                         row.name);
            else
                QVERIFY2(shown == expected, qPrintable(QString("%1 shows %2").arg(row.name, shown)));
            if (row.sent.Kind() == VK_BOOL) QVERIFY2(!tabs_->CheckFlag(row.id), row.name);
        }
    }

    void hatchedShowsTheStoredStippling() {
        // Objects report a hatched fill as drawStippled, never under hatched itself.
        for (int type : {64, 256, 128}) {
            CDrawingObjectParams bag;
            bag.SetInt(P::objectType, type);
            // The bag has no hatched entry, so only drawStippled can have checked the box.
            bag.SetBool(P::drawStippled, true);
            tabs_->ShowObjectTab(bag, false);
            const int id = type == 64 ? 32929 : type == 256 ? 32930 : 32931;
            auto* box = qobject_cast<QCheckBox*>(tabs_->Control(type, id));
            QVERIFY(box->isChecked());
            QVERIFY(tabs_->CheckFlag(id));
            // The next click clears it.
            sent_.clear();
            // The box was checked by a fill and not by a click, so this shows that the toggle
            // starts from the filled state. The edit goes out as hatched although the value came
            // in as drawStippled.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
            QCOMPARE(sent_.size(), std::size_t(1));
            QCOMPARE(sent_[0].Find(P::hatched)->Kind(), VK_BOOL);
            QCOMPARE(sent_[0].GetBool(P::hatched), false);
        }
    }

    void checkBoxTogglesItsFlag() {
        ShowTab(OT_RECTANGLE);
        auto* solid = qobject_cast<QCheckBox*>(Find(OT_RECTANGLE, "ID_RIBBON_RECT_SOLID"));
        // The box starts clear, so three clicks have to send true, false and true. Bag, flag and
        // box are compared after each click, since a flag that toggled twice or not at all would
        // part from the box.
        for (bool expected : {true, false, true}) {
            QTest::mouseClick(solid, Qt::LeftButton, Qt::NoModifier, QPoint(8, solid->height() / 2));
            QCOMPARE(sent_.back().GetBool(P::IsSolid), expected);
            QCOMPARE(tabs_->CheckFlag(32823), expected);
            QCOMPARE(solid->isChecked(), expected);
        }
        QCOMPARE(sent_.size(), std::size_t(3));
        // Another tab's box keeps its own flag.
        QVERIFY(!tabs_->CheckFlag(32833));
    }

    void twentyCheckBoxFlags() {
        const std::vector<int> ids = tabs_->CheckBoxIds();
        const std::set<int> expected = {32877, 32883, 32919, 32851, 32915, 32966, 32909, 333,   32918, 32899,
                                        335,   32953, 32946, 32954, 32823, 32929, 32833, 32930, 32832, 32931};
        // Size and set are both compared: twenty entries that make twenty different ids leave no
        // room for a duplicate. The Speed line tab has no check box and adds none.
        QCOMPARE(ids.size(), std::size_t(20));
        QCOMPARE(std::set<int>(ids.begin(), ids.end()), expected);
        for (int id : ids) QVERIFY(!tabs_->CheckFlag(id));
    }

    void colourButtonsInPaletteOrder() {
        // The order of these 19 ids is part of the check, unlike with the check boxes, and it is
        // not the tab order: 32821 of the rectangle comes second.
        const std::vector<int> expected = {32798, 32821, 32824, 32810, 32836, 315,   32894, 337,   321,  322,
                                           325,   324,   323,   327,   328,   32943, 32794, 32932, 32958};
        std::vector<int> ids;
        for (CColorButton* button : tabs_->ColorButtons())
            ids.push_back(button->property("commandId").toInt());
        QCOMPARE(ids, expected);
        // Black is the colour before any fill. trajectoryBringsTheSpeedLineTab uses this to tell
        // that a tab was left unfilled.
        for (CColorButton* button : tabs_->ColorButtons()) QCOMPARE(button->Color(), QColor(Qt::black));
    }

    void vortexListsAreFilledAtCreation() {
        const struct {
            const char* name;
            QStringList texts;
            QList<int> data;
        } lists[] = {
            {"ID_RIBBON_VORTEX_STYLE",
             {"Elliptic", "Clockwise spiral", "Counter clockwise spiral"},
             {0, 1, 2}},
            {"ID_RIBBON_VORTEX_ARROW_DIR", {"Cloclwise", "Counter Cloclwise"}, {0, 1}},
            {"ID_RIBBON_VORTEX_APPEARANCE", {"Normal", "Double spiral"}, {0, 1}},
        };
        // The item data is the number that gets sent, so it is checked beside the text: Counter
        // clockwise spiral carries 2, the value its edit row expects. No object has been shown
        // yet, so the items cannot come from a fill.
        for (const auto& list : lists) {
            auto* combo = qobject_cast<QComboBox*>(Find(OT_VORTEX, list.name));
            QStringList texts;
            QList<int> data;
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
                data << combo->itemData(i).toInt();
            }
            QCOMPARE(texts, list.texts);
            QCOMPARE(data, list.data);
        }
    }

    void speedLineListsAndTheirStyle() {
        auto* transparency =
            qobject_cast<QComboBox*>(Find(OT_SPEED_LINE, "ID_RIBBON_SPEEDLINE_TRANSPARENCYMODE"));
        auto* thickness = qobject_cast<QComboBox*>(Find(OT_SPEED_LINE, "ID_RIBBON_SPEEDLINE_THICKNESSMODE"));
        QCOMPARE(transparency->count(), 3);
        QCOMPARE(thickness->count(), 3);
        // Filling again keeps one set of items.
        tabs_->FillSpeedLineLists();
        QCOMPARE(transparency->count(), 3);
        // Transparency modes are 0, 1 and 3, thickness modes 0, 16 and 48. They share no bits, so
        // one of each can be joined in a single number: 1 | 48 is 49.
        QCOMPARE(transparency->itemData(2).toInt(), 3);
        QCOMPARE(thickness->itemData(2).toInt(), 48);

        // A vortex with a shown trajectory at style 49: increasing alpha, decreasing thickness.
        auto trajectory = std::make_shared<CDrawingObjectParams>();
        trajectory->SetInt(P::objectType, OT_SPEED_LINE);
        trajectory->SetUInt(P::speedLineStyle, 49);
        CDrawingObjectParams vortex;
        vortex.SetInt(P::objectType, OT_VORTEX);
        vortex.SetBool(P::showTrajectory, true);
        vortex.SetTrajectoryParams(trajectory);
        // The tab is really shown and not just refreshed, because its lists are opened and clicked
        // further down.
        tabs_->ShowObjectTab(vortex, false);
        QCOMPARE(transparency->currentText(), QString("Increasing alpha"));
        QCOMPARE(thickness->currentText(), QString("Decreasing thickness"));

        // Thickness at increasing, then decreasing alpha chosen: 3 | 16.
        trajectory->SetUInt(P::speedLineStyle, 16);
        tabs_->RefreshObjectTab(vortex);
        QCOMPARE(thickness->currentText(), QString("Increasing thickness"));
        QVERIFY(Pick(transparency, "Decreasing alpha"));
        // Of the show, the refresh and the pick, only the pick may have sent a bag: setting the
        // lists from a bag does not count as an edit.
        QCOMPARE(sent_.size(), std::size_t(1));
        QCOMPARE(sent_[0].GetInt(P::objectType), int(OT_SPEED_LINE));
        QCOMPARE(sent_[0].Find(P::speedLineStyle)->Kind(), VK_INT);
        // 3 comes from the new choice and 16 from the thickness list as it stands. Sending 3 alone
        // would drop the thickness mode.
        QCOMPARE(sent_[0].GetInt(P::speedLineStyle), 19);
        // And the other list sends both modes as well.
        QVERIFY(Pick(thickness, "Decreasing thickness"));
        // The transparency keeps the 3 from the pick before, and 3 | 48 makes 51.
        QCOMPARE(sent_.back().GetInt(P::speedLineStyle), 3 | 48);
    }

    void thresholdRoundTrip() {
        ShowTab(OT_VORTEX);
        auto* edit = qobject_cast<QLineEdit*>(Find(OT_VORTEX, "ID_RIBBON_VORTEX_THRESHOLD"));
        // The percent sign and the blanks are optional, and each form has to give 0.35.
        for (const char* text : {"35", "35%", " 35 %"}) {
            sent_.clear();
            Commit(edit, text);
            QCOMPARE(sent_.size(), std::size_t(1));
            const CParamValue* value = sent_[0].Find(P::vortexThreshold);
            QCOMPARE(value->Kind(), VK_DOUBLE);
            // The tolerance is tight enough to demand double precision: 0.35f is off from 0.35 by
            // about 6e-9 and would fail.
            QVERIFY2(std::abs(value->AsDouble() - 0.35) < 1e-12, text);
        }
        CDrawingObjectParams bag;
        bag.SetInt(P::objectType, OT_VORTEX);
        // The vortex keeps the threshold as a float.
        bag.SetFloat(P::vortexThreshold, 0.35f);
        tabs_->RefreshObjectTab(bag);
        // Widened to double, 0.35f * 100 is about 34.9999994, and cutting that off would show 34%.
        // In float arithmetic the product rounds to 35, so the precision used in the fill matters.
        QCOMPARE(edit->text(), QString("35%"));
        bag.SetFloat(P::vortexThreshold, 0.999f);
        tabs_->RefreshObjectTab(bag);
        // The percentage is cut off and not rounded: 0.999 gives 99.9 and shows as 99%, where
        // rounding would show 100%.
        QCOMPARE(edit->text(), QString("99%"));
    }

    void spinButtonsStepWithinTheirRange_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<float>("sent");
        // An arrow steps by 1 and the result is held to the range: 14.5 + 1 is 15.5 and becomes
        // 15.
        QTest::newRow("stream up to 15") << 5 << "ID_RIBBON_STREAMLINE_THICKNESS"
                                         << "14.5"
                                         << "spinUp" << 15.0f;
        QTest::newRow("stream up") << 5 << "ID_RIBBON_STREAMLINE_THICKNESS"
                                   << "2"
                                   << "spinUp" << 3.0f;
        // The streak line's range reaches to 100, so 99.5 + 1 stops there, while 15 + 1 in the
        // next row passes through as 16.
        QTest::newRow("streak up to 100") << 9 << "ID_RIBBON_STREAKLINE_THICKNESS"
                                          << "99.5"
                                          << "spinUp" << 100.0f;
        QTest::newRow("streak up past 15") << 9 << "ID_RIBBON_STREAKLINE_THICKNESS"
                                           << "15"
                                           << "spinUp" << 16.0f;
        QTest::newRow("time line up past 15") << 33 << "ID_RIBBON_TIMELINE_THICKNESS"
                                              << "20"
                                              << "spinUp" << 21.0f;
        // The lower end is 0: 0.5 - 1 would be -0.5.
        QTest::newRow("vortex down to 0") << 2 << "ID_RIBBON_VORTEX_THICKNESS"
                                          << "0.5"
                                          << "spinDown" << 0.0f;
        // A typed value may exceed the range, but a step brings it back: 40 - 1 is 39, and 15 is
        // sent.
        QTest::newRow("typed beyond, down") << 64 << "ID_RIBBON_RECT_THICKNESS"
                                            << "40"
                                            << "spinDown" << 15.0f;
        // Already at the top, the arrow still sends a bag, with the 15 unchanged.
        QTest::newRow("ellipse") << 256 << "ID_RIBBON_ELLIPSE_THICKNESS"
                                 << "15"
                                 << "spinUp" << 15.0f;
        QTest::newRow("triangle") << 128 << "ID_RIBBON_TRIANGLE_THICKNESS"
                                  << "5"
                                  << "spinDown" << 4.0f;
        QTest::newRow("path line") << 17 << "ID_RIBBON_PATHLINE_THICKNESS"
                                   << "15"
                                   << "spinUp" << 15.0f;
    }

    void spinButtonsStepWithinTheirRange() {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(float, sent);
        ShowTab(type);
        auto* edit = qobject_cast<QLineEdit*>(Find(type, name));
        // Set without committing, so the arrow has to start from the text as it stands, and the
        // one bag expected below comes from the click.
        edit->setText(typed);
        // The search starts at the edit's parent, because each thickness edit has arrows of these
        // names and a search from the ribbon could find those of another tab.
        auto* arrow = edit->parentWidget()->findChild<QToolButton*>(button);
        QVERIFY(arrow != nullptr);
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(sent_.size(), std::size_t(1));
        QCOMPARE(sent_[0].Find(P::thickness)->Kind(), VK_FLOAT);
        QCOMPARE(sent_[0].GetFloat(P::thickness), sent);
        // The stepped value is written back in the three-decimal form of a fill: 15 shows as
        // 15.000.
        QCOMPARE(edit->text(), QString::number(double(sent), 'f', 3));
    }

    void trajectoryBringsTheSpeedLineTab_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("showTrajectory");
        QTest::newRow("vortex shown") << 2 << true;
        QTest::newRow("vortex hidden") << 2 << false;
        QTest::newRow("time line shown") << 33 << true;
        QTest::newRow("time line hidden") << 33 << false;
    }

    void trajectoryBringsTheSpeedLineTab() {
        QFETCH(int, type);
        QFETCH(bool, showTrajectory);
        auto trajectory = std::make_shared<CDrawingObjectParams>();
        trajectory->SetInt(P::objectType, OT_SPEED_LINE);
        // Red for the trajectory, and blue below for the object itself, tell which bag filled
        // which tab.
        trajectory->SetColor(P::color, Color4{1.0f, 0.0f, 0.0f, 1.0f});
        trajectory->SetFloat(P::alphaMin, 0.25f);
        CDrawingObjectParams bag;
        bag.SetInt(P::objectType, type);
        bag.SetBool(P::showTrajectory, showTrajectory);
        bag.SetColor(P::color, Color4{0.0f, 0.0f, 1.0f, 1.0f});
        // The trajectory bag is present in the hidden rows too, so showTrajectory alone makes the
        // difference.
        bag.SetTrajectoryParams(trajectory);
        tabs_->ShowObjectTab(bag, false);
        const int own = tabs_->TabIndex(type);
        const int speed = tabs_->TabIndex(OT_SPEED_LINE);
        QVERIFY(ribbon_->IsTabVisible(own));
        QCOMPARE(ribbon_->IsTabVisible(speed), showTrajectory);
        // When both tabs show, the Speed line tab is the current one.
        QCOMPARE(ribbon_->CurrentTab(), showTrajectory ? speed : own);
        // The fill type stays that of the selected object, even while the Speed line tab is in
        // front.
        QCOMPARE(tabs_->CurrentFillType(), type);
        auto* ownColour = qobject_cast<CColorButton*>(tabs_->Control(type, type == 2 ? 32798 : 32943));
        QCOMPARE(ownColour->Color(), QColor(0, 0, 255));
        auto* speedColour = qobject_cast<CColorButton*>(tabs_->Control(OT_SPEED_LINE, 32932));
        // Without a shown trajectory the tab is left unfilled as well as hidden: the colour stays
        // at its initial black and the edit stays empty, where a fill from an empty bag would have
        // written 0.000.
        QCOMPARE(speedColour->Color(), showTrajectory ? QColor(255, 0, 0) : QColor(Qt::black));
        QCOMPARE(qobject_cast<QLineEdit*>(tabs_->Control(OT_SPEED_LINE, 32941))->text(),
                 QString(showTrajectory ? "0.250" : ""));
        if (showTrajectory) {
            // The speed line's own edits address the trajectory.
            Commit(qobject_cast<QLineEdit*>(tabs_->Control(OT_SPEED_LINE, 32940)), "0.5");
            QCOMPARE(sent_.back().GetInt(P::objectType), int(OT_SPEED_LINE));
            QCOMPARE(sent_.back().GetFloat(P::alpha), 0.5f);
        }
    }

    void trajectoryBagOfAnotherTypeIsIgnored() {
        auto other = std::make_shared<CDrawingObjectParams>();
        other->SetInt(P::objectType, OT_POLY_LINE);
        CDrawingObjectParams bag;
        bag.SetInt(P::objectType, OT_VORTEX);
        bag.SetBool(P::showTrajectory, true);
        bag.SetTrajectoryParams(other);
        // A trajectory bag counts only if its own type is the speed line. This one is a poly line,
        // so the vortex tab is the only result although showTrajectory is set.
        tabs_->ShowObjectTab(bag, false);
        QVERIFY(!ribbon_->IsTabVisible(tabs_->TabIndex(OT_SPEED_LINE)));
        QCOMPARE(ribbon_->CurrentTab(), tabs_->TabIndex(OT_VORTEX));
        // Shown, but no trajectory bag at all.
        bag.SetTrajectoryParams(nullptr);
        tabs_->ShowObjectTab(bag, false);
        QVERIFY(!ribbon_->IsTabVisible(tabs_->TabIndex(OT_SPEED_LINE)));
    }

    void countEditsAreHeldToTheirBounds_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("bound");
        const int steps = static_cast<int>(P::numSteps), arrows = static_cast<int>(P::numArrows);
        // The bounds are the constants from ValueLimits.h, so the test follows a changed limit.
        // The streak line has a step limit of its own; the other lines share one.
        QTest::newRow("stream line steps") << int(OT_STREAM_LINE) << 32839 << steps << kMaxLineSteps;
        QTest::newRow("streak line steps") << int(OT_STREAK_LINE) << 32913 << steps << kMaxStreakLineSteps;
        QTest::newRow("path line steps") << int(OT_PATH_LINE) << 32901 << steps << kMaxLineSteps;
        QTest::newRow("time line steps") << int(OT_TIME_LINE) << 32952 << steps << kMaxLineSteps;
        QTest::newRow("time line samples") << int(OT_TIME_LINE) << 32950 << int(P::numSamples) << kMaxTimeLineSamples;
        QTest::newRow("vortex trajectory") << int(OT_VORTEX) << 32882 << int(P::trajectorySteps) << kMaxTrajectorySteps;
        QTest::newRow("vortex arrows") << int(OT_VORTEX) << 32865 << arrows << kMaxArrowsPerLine;
        QTest::newRow("stream line arrows") << int(OT_STREAM_LINE) << 32852 << arrows << kMaxArrowsPerLine;
        QTest::newRow("streak line arrows") << int(OT_STREAK_LINE) << 32911 << arrows << kMaxArrowsPerLine;
        QTest::newRow("path line arrows") << int(OT_PATH_LINE) << 32897 << arrows << kMaxArrowsPerLine;
    }

    void countEditsAreHeldToTheirBounds() {
        QFETCH(int, type);
        QFETCH(int, id);
        QFETCH(int, param);
        QFETCH(int, bound);
        ShowTab(type);
        auto* edit = qobject_cast<QLineEdit*>(tabs_->Control(type, id));
        QVERIFY(edit != nullptr);
        // Beyond the bound, and beyond the int range: the bound is sent and shown.
        for (const QString& typed : {QString("2147483647"), QString("99999999999")}) {
            // 2147483647 is the largest int and still parses. 99999999999 does not fit, and a
            // plain toInt() would give 0 for it, which would show up below in place of the bound.
            sent_.clear();
            Commit(edit, typed);
            QCOMPARE(sent_.size(), std::size_t(1));
            const CParamValue* value = sent_.back().Find(static_cast<ParamId>(param));
            QVERIFY(value != nullptr);
            QCOMPARE(value->AsInt(), bound);
            // The edit is corrected along with the value, so that it does not go on showing a
            // number that was not sent.
            QCOMPARE(edit->text(), QString::number(bound));
        }
        // Within it, as typed.
        sent_.clear();
        // Only the upper end is tried here. The streak line's arrow row in EditRows expects -2 to
        // pass as typed.
        Commit(edit, "7");
        QCOMPARE(sent_.size(), std::size_t(1));
        QCOMPARE(sent_.back().Find(static_cast<ParamId>(param))->AsInt(), 7);
        QCOMPARE(edit->text(), QString("7"));
    }

    void selectionDecidesWhichTabsShow() {
        const int vortex = tabs_->TabIndex(OT_VORTEX);
        const int rectangle = tabs_->TabIndex(OT_RECTANGLE);
        const int ellipse = tabs_->TabIndex(OT_ELLIPSE);
        // Lists the types with a visible tab in the order of kAllTypes, whatever the order in
        // which they were shown.
        auto visible = [this] {
            std::vector<int> shown;
            for (int type : kAllTypes)
                if (ribbon_->IsTabVisible(tabs_->TabIndex(type))) shown.push_back(type);
            return shown;
        };
        CDrawingObjectParams first;
        first.SetInt(P::objectType, OT_VORTEX);
        first.SetFloat(P::r1, 2.0f);
        tabs_->ShowObjectTab(first, false);
        QCOMPARE(visible(), std::vector<int>({OT_VORTEX}));
        QCOMPARE(ribbon_->CurrentTab(), vortex);

        // A second vortex refills the same tab without re-activating it.
        ribbon_->SetCurrentTab(home_);
        CDrawingObjectParams second;
        second.SetInt(P::objectType, OT_VORTEX);
        second.SetFloat(P::r1, 3.0f);
        tabs_->ShowObjectTab(second, false);
        QCOMPARE(ribbon_->CurrentTab(), home_);
        QCOMPARE(visible(), std::vector<int>({OT_VORTEX}));
        // The edit has the new radius although its tab is not the current one.
        QCOMPARE(Shown(tabs_->Control(OT_VORTEX, 32802)), QString("3.000"));

        // Another type without keeping: only its tab.
        CDrawingObjectParams rect;
        rect.SetInt(P::objectType, OT_RECTANGLE);
        tabs_->ShowObjectTab(rect, false);
        QCOMPARE(visible(), std::vector<int>({OT_RECTANGLE}));
        QCOMPARE(ribbon_->CurrentTab(), rectangle);
        QCOMPARE(tabs_->CurrentFillType(), int(OT_RECTANGLE));

        // Keeping: both, the new one active.
        CDrawingObjectParams oval;
        oval.SetInt(P::objectType, OT_ELLIPSE);
        // True keeps the rectangle's tab in place.
        tabs_->ShowObjectTab(oval, true);
        QCOMPARE(visible(), std::vector<int>({OT_RECTANGLE, OT_ELLIPSE}));
        QCOMPARE(ribbon_->CurrentTab(), ellipse);

        // Refreshing shows nothing and keeps the current routine.
        first.SetFloat(P::r1, 7.0f);
        // The vortex tab is hidden by now, yet its controls are filled all the same. Neither the
        // visible tabs nor the ellipse as fill type change.
        tabs_->RefreshObjectTab(first);
        QCOMPARE(visible(), std::vector<int>({OT_RECTANGLE, OT_ELLIPSE}));
        QCOMPARE(tabs_->CurrentFillType(), int(OT_ELLIPSE));
        QCOMPARE(Shown(tabs_->Control(OT_VORTEX, 32802)), QString("7.000"));

        // A type without a tab hides them all.
        CDrawingObjectParams line;
        line.SetInt(P::objectType, OT_LINE);
        // The fill type falls back to OT_UNKNOWN and does not become OT_LINE, and Home takes over
        // as the current tab.
        tabs_->ShowObjectTab(line, false);
        QVERIFY(visible().empty());
        QCOMPARE(tabs_->CurrentFillType(), int(OT_UNKNOWN));
        QCOMPARE(ribbon_->CurrentTab(), home_);

        tabs_->ShowObjectTab(rect, false);
        tabs_->HideObjectTabs();
        QVERIFY(visible().empty());
        QCOMPARE(tabs_->CurrentFillType(), int(OT_UNKNOWN));
        // After hiding, the same type shows its tab again.
        tabs_->ShowObjectTab(rect, false);
        QCOMPARE(visible(), std::vector<int>({OT_RECTANGLE}));
    }

    void withoutViewNothingIsSent() {
        // An empty std::function throws std::bad_function_call when it is called, so the tabs have
        // to test each callback before using it.
        tabs_->sendToView = nullptr;
        tabs_->snapToVortexCore = nullptr;
        tabs_->orderSelection = nullptr;
        ShowTab(OT_VORTEX);
        // One action for each of the three callbacks: an edit, the snap button and an ordering
        // button.
        Commit(qobject_cast<QLineEdit*>(Find(OT_VORTEX, "ID_RIBBON_VORTEX_RADIUS1")), "5");
        QTest::mouseClick(qobject_cast<QAbstractButton*>(Find(OT_VORTEX, "ID_RIBBON_VORTEX_SNAP_TO_CORE")),
                          Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(Find(OT_VORTEX, "ID_RIBBON_TO_FRONT")),
                          Qt::LeftButton);
        QVERIFY(sent_.empty());
        QCOMPARE(snaps_, 0);
        QVERIFY(orders_.empty());
    }

    void filledTabsFitTheRibbon() {
        // Every tab filled with wide values: no label or control is cut off, panels run left to
        // right inside the ribbon. KELVANE_TAB_SHOTS names a folder for pictures of them.
        const QString shots = qEnvironmentVariable("KELVANE_TAB_SHOTS");
        if (!shots.isEmpty()) QDir().mkpath(shots);
        // One window serves all the types. The calls below do not keep older tabs, so those of the
        // turn before do not crowd the tab row.
        for (int type : kAllTypes) {
            CDrawingObjectParams bag;
            bag.SetInt(P::objectType, type);
            for (const SEditRow& row : EditRows())
                if (row.type == type) bag.Set(row.param, row.sent);
            // Field positions of a few hundred cells.
            bag.SetPoint(P::center, Vec2{-123.456f, 789.012f});
            bag.SetPoint(P::origin, Vec2{-123.456f, 789.012f});
            bag.SetPoint(P::ptEnd, Vec2{-123.456f, 789.012f});
            // 51 in all, which selects Decreasing alpha and Decreasing thickness.
            bag.SetUInt(P::speedLineStyle, 3 | 48);
            if (type == OT_SPEED_LINE) {
                CDrawingObjectParams vortex;
                vortex.SetInt(P::objectType, OT_VORTEX);
                vortex.SetBool(P::showTrajectory, true);
                vortex.SetTrajectoryParams(std::make_shared<CDrawingObjectParams>(bag));
                tabs_->ShowObjectTab(vortex, false);
            } else {
                tabs_->ShowObjectTab(bag, false);
            }
            QCOMPARE(ribbon_->CurrentTab(), tabs_->TabIndex(type));
            // The positions and sizes read below count only once the layout has run.
            QApplication::processEvents();
            // The tab row shows all shown tabs without scrolling.
            QTabBar* bar = ribbon_->TabBar();
            // Hidden tabs are passed over. In the speed line's turn both the Vortex and the Speed
            // line tab have to fit.
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
            // The right edge of the panel before. -1 lets the first panel start at column 0.
            int left = -1;
            for (CRibbonPanel* panel : ribbon_->Panels(tabs_->TabIndex(type))) {
                // Panels are placed in ribbon coordinates to be compared. QRect::right() is the
                // last column inside, left + width - 1, so the strict comparison keeps two panels
                // from sharing even one pixel column.
                const QRect inRibbon(panel->mapTo(ribbon_, QPoint(0, 0)), panel->size());
                QVERIFY2(inRibbon.left() > left, qPrintable(panel->Caption()));
                QVERIFY2(inRibbon.right() < ribbon_->width(), qPrintable(panel->Caption()));
                left = inRibbon.right();
                for (QWidget* widget : panel->findChildren<QWidget*>()) {
                    if (!widget->isVisible()) continue;
                    // Mapped to the panel, because a widget's own position counts from its direct
                    // parent, which may be an inner container.
                    const QRect box(widget->mapTo(panel, QPoint(0, 0)), widget->size());
                    QVERIFY2(panel->rect().contains(box),
                             qPrintable(QString("%1 in %2").arg(widget->objectName(), panel->Caption())));
                    auto* tool = qobject_cast<QToolButton*>(widget);
                    // The small arrows of the thickness edits are tool buttons with an arrow type.
                    // They show no text, so they are exempt from the width check here and are left
                    // out of the overlap check below.
                    const bool spinArrow = tool != nullptr && tool->arrowType() != Qt::NoArrow;
                    // Below its minimumSizeHint a label, button or list cannot show its text in
                    // full. A line edit scrolls its text instead, so the edits are measured by
                    // their text further down.
                    if (!spinArrow && (qobject_cast<QLabel*>(widget) != nullptr ||
                                       qobject_cast<QAbstractButton*>(widget) != nullptr ||
                                       qobject_cast<QComboBox*>(widget) != nullptr))
                        QVERIFY2(
                            widget->width() >= widget->minimumSizeHint().width(),
                            qPrintable(QString("%1 (%2) is cut").arg(widget->objectName(), Shown(widget))));
                }
                // No two controls or labels on top of each other.
                std::vector<QWidget*> leaves;
                // Only labels and controls are collected. A container would overlap its own
                // children and fail the check.
                for (QWidget* widget : panel->findChildren<QWidget*>()) {
                    auto* tool = qobject_cast<QToolButton*>(widget);
                    if (!widget->isVisible() || (tool != nullptr && tool->arrowType() != Qt::NoArrow))
                        continue;
                    if (qobject_cast<QLabel*>(widget) != nullptr ||
                        qobject_cast<QAbstractButton*>(widget) != nullptr ||
                        qobject_cast<QComboBox*>(widget) != nullptr ||
                        qobject_cast<QLineEdit*>(widget) != nullptr)
                        leaves.push_back(widget);
                }
                // j starts after i, so each pair is tested once and no widget is compared with
                // itself.
                for (std::size_t i = 0; i < leaves.size(); ++i)
                    for (std::size_t j = i + 1; j < leaves.size(); ++j) {
                        const QRect a(leaves[i]->mapTo(panel, QPoint(0, 0)), leaves[i]->size());
                        const QRect b(leaves[j]->mapTo(panel, QPoint(0, 0)), leaves[j]->size());
                        QVERIFY2(
                            !a.intersects(b),
                            qPrintable(
                                QString("%1 '%2' overlaps %3 '%4'")
                                    .arg(leaves[i]->objectName(), Shown(leaves[i]) + LabelText(leaves[i]),
                                         leaves[j]->objectName(), Shown(leaves[j]) + LabelText(leaves[j]))));
                    }
                // The text is measured in the edit's own font, and more than 4 pixels of the width
                // have to be left over.
                for (QLineEdit* edit : panel->findChildren<QLineEdit*>())
                    QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) < edit->width() - 4,
                             qPrintable(edit->objectName() + " " + edit->text()));
            }
            // Taken after the checks, so a tab that fails leaves no picture: QVERIFY2 returns from
            // the test before this point. The type goes into the file name, as in tab-2.png.
            if (!shots.isEmpty()) ribbon_->grab().save(QDir(shots).filePath(QString("tab-%1.png").arg(type)));
        }
    }
};

// Supplies a main with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(CObjectTabsTest)
#include "ObjectTabsTest.moc"
