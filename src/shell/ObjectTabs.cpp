/*
 * Builds the ribbon's context tabs for the drawing-object types from one static table and carries
 * values both ways between their widgets and parameter bags. The constructor walks the table, adds
 * a ribbon tab per entry and lets BuildTab create the widgets, whose signals all end in Commit.
 * Commit reads one widget and passes a bag with the object type and that single parameter to the
 * sendToView callback, while snapping and ordering go through callbacks of their own. In the other
 * direction ShowObjectTab and RefreshObjectTab hand an object's bag to Fill, which writes the
 * widgets. Check boxes also share the checkFlags_ map, and currentFill_ remembers which type's tab
 * was shown last.
 */
#include "ObjectTabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "ColorButton.h"
#include "EditText.h"
#include "Ribbon.h"
#include "ValueLimits.h"

namespace {

// What a control is and how its value travels.
enum class EKind {
    Colour,       // colour button, sends a colour
    Real,         // edit read as a float
    Integer,      // edit read as an int
    Point,        // edit "x,y" read as a point
    Check,        // check box, toggles its flag and sends it as bool
    Combo,        // combo box, sends the selected item's data as int
    Threshold,    // edit in percent, sent as a double fraction
    SpeedStyle,   // one of the two speed-line mode lists; both are or-ed into one value
    Snap,         // button: snap the selected vortices onto the core
    Recalculate,  // button: resend the trajectory length
    Order,        // button: move the selection in the drawing order
};

// The largest value an integer edit of the parameter sends for an object type; larger text is sent,
// and shown, as it.
int IntegerBound(ParamId param, int type) {
    // The limit on integration steps depends on the object type: a streak line has its own, while
    // stream, path and time lines share kMaxLineSteps. A parameter without a case gets INT_MAX, so
    // the comparison in ReadBoundedInt passes for every int and its text is left alone.
    switch (param) {
        case ParamId::numSteps: return type == OT_STREAK_LINE ? kMaxStreakLineSteps : kMaxLineSteps;
        case ParamId::numSamples: return kMaxTimeLineSamples;
        case ParamId::trajectorySteps: return kMaxTrajectorySteps;
        case ParamId::numArrows: return kMaxArrowsPerLine;
        default: return INT_MAX;
    }
}

// An integer edit's value, held to its parameter's bound; the edit then shows what is sent.
int ReadBoundedInt(QLineEdit* edit, ParamId param, int type) {
    // Only the upper end is held here; a value at or below the bound, negative ones included, is
    // returned as read and the text stays as typed. Rewriting the text does not emit
    // editingFinished, so this cannot start a second commit.
    const int read = ReadEditInt(edit->text());
    const int bound = IntegerBound(param, type);
    if (read <= bound) return read;
    edit->setText(QString::asprintf("%d", bound));
    return bound;
}

// One entry of a combo box: the caption, translated when it is added, and the enum value stored as
// item data. Commit sends the data and Fill searches by it, so entries can be reordered without
// changing what is sent.
struct SItem {
    const char* text;
    int data;
};

// One control of a tab as plain data. BuildTab turns it into a widget, and Commit and Fill later
// switch on its kind again, so a new kind needs a case in all three. The built controls keep
// pointers to these records, which therefore must not move once the table is finished.
struct SDef {
    int id = 0;
    const char* name = "";
    EKind kind = EKind::Real;
    const char* label = "";
    // The parameter the control reads and writes. Snap and ordering buttons carry objectType
    // merely as a filler, because Commit returns for them before it fills a bag.
    ParamId param = ParamId::objectType;
    // Index into the tab's panels list. BuildTab picks controls by comparing this index, so one
    // outside the list would match no panel and get no widget.
    int panel = 0;
    // The spin buttons' range; none when spinMax < spinMin.
    double spinMin = 0.0;
    // The default lies below spinMin, which is how BuildTab recognises an edit without spin
    // buttons; Spin overwrites both ends.
    double spinMax = -1.0;
    const char* tip = nullptr;
    std::vector<SItem> items;
    // Read for EKind::Order only; it chooses both the picture and the argument of orderSelection.
    CKelvaneView::EOrderStep order = CKelvaneView::ORDER_TO_FRONT;
    // Read for EKind::SpeedStyle only: the bits of the shared style value that belong to this
    // list. Fill needs them to find the list's own entry in the combined value.
    int mask = 0;
};

// One tab: the object type it edits, its caption, the panel captions from left to right, and the
// controls. Controls of one panel are laid out in the order they have here.
struct STabDef {
    int type;
    const char* title;
    std::vector<const char*> panels;
    std::vector<SDef> controls;
};

// Fills the fields that the kinds have in common and leaves the spin range, items, order step and
// mask at their defaults, which Spin, Combo and AddOrdering then set where they are needed.
SDef Control(int id, const char* name, EKind kind, const char* label, ParamId param, int panel,
             const char* tip = nullptr) {
    SDef def;
    def.id = id;
    def.name = name;
    def.kind = kind;
    def.label = label;
    def.param = param;
    def.panel = panel;
    def.tip = tip;
    return def;
}

// Takes the record by value and returns the changed copy, so it can wrap a Control call directly.
// The range binds the spin buttons; a typed number is sent as it was read.
SDef Spin(SDef def, double minimum, double maximum) {
    def.spinMin = minimum;
    def.spinMax = maximum;
    return def;
}

// The kind defaults to an ordinary list whose value stands alone. The speed-line tab passes
// EKind::SpeedStyle with a mask instead, for two lists that share one parameter.
SDef Combo(int id, const char* name, const char* label, ParamId param, int panel, std::vector<SItem> items,
           EKind kind = EKind::Combo, int mask = 0) {
    SDef def = Control(id, name, kind, label, param, panel);
    def.items = std::move(items);
    def.mask = mask;
    return def;
}

// The ordering panel: the large "to background" button, then the three one-step or far moves.
void AddOrdering(std::vector<SDef>& controls, int panel, const char* backgroundLabel, int backwardId,
                 const char* backwardName, int forwardId, const char* forwardName) {
    // The push order is the layout order: BuildTab makes the labelled move a large button and
    // stacks the moves with an empty label in a column, so the labelled one has to come first to
    // stand at the left.
    auto order = [&](int id, const char* name, const char* label, CKelvaneView::EOrderStep step,
                     const char* tip) {
        SDef def = Control(id, name, EKind::Order, label, ParamId::objectType, panel, tip);
        def.order = step;
        controls.push_back(def);
    };
    // This id and that of the bring-to-front move are the same in every tab that calls
    // AddOrdering. Lookups by id therefore go through a particular tab, never over all tabs at
    // once.
    order(32860, "ID_RIBBON_TO_BACKGROUND", backgroundLabel, CKelvaneView::ORDER_TO_BACKGROUND,
          "Move to background");
    order(backwardId, backwardName, "", CKelvaneView::ORDER_BACKWARD, "Move one layer backward");
    order(32862, "ID_RIBBON_TO_FRONT", "", CKelvaneView::ORDER_TO_FRONT, "Bring to front");
    order(forwardId, forwardName, "", CKelvaneView::ORDER_FORWARD, "Move one layer forward");
}

// The panel numbers passed below index this list of four captions: 0 is General appearance, 1
// Geometry, 2 Trajectory and 3 Ordering. Inserting a panel means renumbering the controls after
// it.
STabDef VortexTab() {
    using P = ParamId;
    STabDef tab{OT_VORTEX, "Vortex", {"General appearance", "Geometry", "Trajectory", "Ordering"}, {}};
    auto& c = tab.controls;
    c.push_back(Control(32798, "ID_RIBBON_VORTEX_COLOR", EKind::Colour, "Color", P::color, 0));
    c.push_back(Control(322, "ID_RIBBON_VORTEX_HALOCOLOR", EKind::Colour, "Halo", P::haloColor, 0));
    c.push_back(Control(323, "ID_RIBBON_VORTEX_ARROW_COLOR", EKind::Colour, "Arrows", P::arrowColor, 0));
    c.push_back(
        Spin(Control(32799, "ID_RIBBON_VORTEX_THICKNESS", EKind::Real, "Thickness", P::thickness, 0), 0, 15));
    c.push_back(Combo(32800, "ID_RIBBON_VORTEX_STYLE", "Style", P::vortexStyle, 0,
                      {{"Elliptic", VS_ELLIPTIC},
                       {"Clockwise spiral", VS_CLOCKWISE_SPIRAL},
                       {"Counter clockwise spiral", VS_COUNTER_CLOCKWISE_SPIRAL}}));
    c.push_back(Combo(32880, "ID_RIBBON_VORTEX_ARROW_DIR", "Arrow direction", P::rotationDir, 0,
                      {{"Cloclwise", VR_DECREASING_ANGLE}, {"Counter Cloclwise", VR_INCREASING_ANGLE}}));
    c.push_back(Combo(32917, "ID_RIBBON_VORTEX_APPEARANCE", "Appearance", P::appearance, 0,
                      {{"Normal", VA_NORMAL}, {"Double spiral", VA_DOUBLE_SPIRAL}}));
    c.push_back(Control(32856, "ID_RIBBON_VORTEX_ARROW_SIZE", EKind::Real, "Arrow size", P::arrowLen, 0));
    c.push_back(
        Control(32865, "ID_RIBBON_VORTEX_NUM_ARROWS", EKind::Integer, "Number of Arrows", P::numArrows, 0));
    c.push_back(Control(32801, "ID_RIBBON_VORTEX_CENTER", EKind::Point, "Center", P::center, 1));
    c.push_back(Control(32802, "ID_RIBBON_VORTEX_RADIUS1", EKind::Real, "Radius 1", P::r1, 1));
    c.push_back(Control(32803, "ID_RIBBON_VORTEX_RADIUS2", EKind::Real, "Radius 2", P::r2, 1));
    c.push_back(Control(32804, "ID_RIBBON_VORTEX_ROTATION", EKind::Real, "Rotation", P::rotAngle, 1));
    c.push_back(
        Control(32806, "ID_RIBBON_VORTEX_REVOLUTIONS", EKind::Real, "Revolutions", P::numRevolutions, 1));
    c.push_back(Control(32858, "ID_RIBBON_VORTEX_SNAP_TO_CORE", EKind::Snap, "Snap to vortex core",
                        P::objectType, 1));
    c.push_back(
        Control(32879, "ID_RIBBON_VORTEX_THRESHOLD", EKind::Threshold, "Threshold", P::vortexThreshold, 1));
    c.push_back(Control(32877, "ID_RIBBON_VORTEX_AUTO_ADJUST_SIZE", EKind::Check, "Auto adjust size",
                        P::autoAdjustSize, 1));
    // Commit finds this edit by the literal id 32882 when the Recalculate button is pressed. If
    // the id changes here but not there, the button finds no edit and sends nothing.
    c.push_back(Control(32882, "ID_RIBBON_VORTEX_TRAJECTORY_TIMESTEPS", EKind::Integer, "Trajectory len.",
                        P::trajectorySteps, 2,
                        "Number of time steps the trajectory extends backwards in time"));
    c.push_back(Control(32884, "ID_RIBBON_VORTEX_TRAJECTORY_SMOOTH", EKind::Integer, "Smooth", P::smoothness,
                        2, "Smoothing factor to get a nicer approximation of the path"));
    c.push_back(Control(32883, "ID_RIBBON_VORTEX_TRAJECTORY_SHOW", EKind::Check, "Show trajectory",
                        P::showTrajectory, 2, "Show/hide the trajectory"));
    c.push_back(Control(32793, "ID_RIBBON_VORTEX_TRAJECTORY_CALCULATE", EKind::Recalculate, "Recalculate",
                        P::trajectorySteps, 2));
    // The vortex tab's one-step buttons carry ids of their own; they do what the other tabs' do.
    AddOrdering(c, 3, "Move to Background", 32861, "ID_RIBBIN_BACKWARD", 32864, "ID_RIBBIN_FORWARD");
    return tab;
}

// Stream, streak and path lines share one layout; a null name means the tab lacks the control.
struct SLineNames {
    int type;
    const char* title;
    double thicknessMax;
    // Parallel to names and indexed by the row number that LineTab passes to add: row 0 is the
    // colour, row 3 the thickness, row 11 the origin, row 15 the fixed start frame. The id of a
    // row with a null name is not used.
    int ids[16];
    const char* names[16];
    const char* dropletLabel;
    const char* dropletCountLabel;
    const char* dropletTip;
    const char* dropletCountTip;
};

// Builds the tab of any of the three line types from a fixed sequence of 16 rows. The type's title
// serves twice, as the tab's caption and as the caption of its second panel.
STabDef LineTab(const SLineNames& n) {
    using P = ParamId;
    STabDef tab{n.type, n.title, {"Appearance", n.title, "Ordering"}, {}};
    auto& c = tab.controls;
    auto add = [&](int row, EKind kind, const char* label, P param, int panel, const char* tip = nullptr) {
        // Skipping the row keeps the numbering of the later ones, so a type can lack a control
        // without shifting the other ids and names.
        if (n.names[row] == nullptr) return;
        c.push_back(Control(n.ids[row], n.names[row], kind, label, param, panel, tip));
    };
    add(0, EKind::Colour, "Color", P::color, 0);
    add(1, EKind::Colour, "Halo", P::haloColor, 0);
    add(2, EKind::Colour, "Arrows", P::arrowColor, 0);
    add(3, EKind::Real, "Thickness", P::thickness, 0);
    // Gives the control just added its spin range. This relies on row 3 having a name in each of
    // the three line types; with a null name there, back() would be the arrow colour and the range
    // would land on that.
    c.back() = Spin(c.back(), 0, n.thicknessMax);
    add(4, EKind::Integer, "Smoothness", P::smoothness, 0);
    add(5, EKind::Check, "Render as Particles", P::asParticles, 0);
    add(6, EKind::Check, n.dropletLabel, P::drawAsDroplet, 0, n.dropletTip);
    add(7, EKind::Integer, n.dropletCountLabel, P::numDroplets, 0, n.dropletCountTip);
    add(8, EKind::Integer, "Number of arrows", P::numArrows, 0);
    add(9, EKind::Real, "Arrow size", P::arrowLen, 0);
    add(10, EKind::Check, "Show arrows", P::showArrows, 0);
    add(11, EKind::Point, "Origin", P::origin, 1);
    add(12, EKind::Integer, "Integration steps", P::numSteps, 1);
    add(13, EKind::Real, "Step length", P::stepLen, 1);
    add(14, EKind::Integer, "Start frame", P::startFrame, 1);
    add(15, EKind::Check, "Fixed start frame", P::useFixedStartFrame, 1);
    AddOrdering(c, 2, "Move to background", 32891, "ID_RIBBON_BACKWARD", 32892, "ID_RIBBON_FORWARD");
    return tab;
}

STabDef StreamLineTab() {
    // Rows 5, 14 and 15 are null, so this tab has no particle check box and neither of the two
    // start-frame controls. The 15 after the title is the top of the thickness spin range.
    return LineTab(
        {OT_STREAM_LINE,
         "Stream line",
         15,
         {32836, 337, 325, 32853, 32885, 0, 32919, 32961, 32852, 32857, 32851, 32838, 32839, 32840, 0, 0},
         {"ID_RIBBON_STREAMLINE_COLOR", "ID_RIBBON_STREAMLINE_HALOCOLOR", "ID_RIBBON_STREAMLINE_ARROW_COLOR",
          "ID_RIBBON_STREAMLINE_THICKNESS", "ID_RIBBON_STREAMLINE_SMOOTHNESS", nullptr,
          "ID_RIBBON_STREAMLINE_ISSTREAMLET", "ID_RIBBON_STREAMLINE_NUMSTREAMLETS",
          "ID_RIBBON_STREAMLINE_NUM_ARROWS", "ID_RIBBON_STREAMLINE_ARROW_SIZE",
          "ID_RIBBON_STREAMLINE_SHOW_ARROWS", "ID_RIBBON_STREAMLINE_START", "ID_RIBBON_STREAMLINE_NUM_STEPS",
          "ID_RIBBON_STREAMLINE_STEP_LEN", nullptr, nullptr},
         "Is streamlet",
         "Num. streamlets",
         "Display this steram line as streamlet(s).",
         "Number of streamlets to represent this stream line."});
}

STabDef StreakLineTab() {
    // The one line type with all 16 rows filled, and the one that can be rendered as particles.
    // Its thickness spin buttons go up to 100 rather than 15.
    return LineTab(
        {OT_STREAK_LINE,
         "Streak line",
         100,
         {315, 327, 328, 32907, 312, 32915, 32966, 32968, 32911, 32908, 32909, 32912, 32913, 32914, 334, 333},
         {"ID_RIBBON_STREAKLINE_COLOR", "ID_RIBBON_STREAKLINE_HALOCOLOR", "ID_RIBBON_STREAKLINE_ARROWCOLOR",
          "ID_RIBBON_STREAKLINE_THICKNESS", "ID_RIBBON_STREAKLINE_SMOOTHNESS", "ID_STREAKLINE_AS_PARTICLES",
          "ID_RIBBON_STREAKLINE_ISSTREAKLET", "ID_RIBBON_STREAKLINE_NUMSTREAKLETS",
          "ID_RIBBON_STREAKLINE_NUM_ARROWS", "ID_RIBBON_STREAKLINE_ARROW_SIZE",
          "ID_RIBBON_STREAKLINE_SHOW_ARROWS", "ID_RIBBON_STREAKLINE_ORIGIN", "ID_RIBBON_STREAKLINE_NUM_STEPS",
          "ID_RIBBON_STREAKLINE_STEP_LEN", "ID_RIBBON_STREAKLINE_STARTFRAME",
          "ID_RIBBON_STREAKLINE_USE_STARTFRAME"},
         "Is streaklet",
         "Num. streaklets",
         nullptr,
         nullptr});
}

STabDef PathLineTab() {
    // Only row 5, rendering as particles, is null; unlike the stream line this tab does have the
    // start frame and its check box.
    return LineTab(
        {OT_PATH_LINE,
         "Path line",
         15,
         {32894, 321, 324, 32895, 32896, 0, 32918, 32962, 32897, 32898, 32899, 32900, 32901, 32902, 336, 335},
         {"ID_RIBBON_PATHLINE_COLOR", "ID_RIBBON_PATHLINE_HALOCOLOR", "ID_RIBBON_PATHLINE_ARROW_COLOR",
          "ID_RIBBON_PATHLINE_THICKNESS", "ID_RIBBON_PATHLINE_SMOOTHNESS", nullptr,
          "ID_RIBBON_PATHLINE_ISPATHLET", "ID_RIBBON_PATHLINE_NUMPATHLETS", "ID_RIBBON_PATHLINE_NUM_ARROWS",
          "ID_RIBBON_PATHLINE_ARROW_SIZE", "ID_RIBBON_PATHLINE_SHOW_ARROWS", "ID_RIBBON_PATHLINE_START",
          "ID_RIBBON_PATHLINE_NUM_STEPS", "ID_RIBBON_PATHLINE_STEP_LEN", "ID_RIBBON_PATHLINE_STARTFRAME",
          "ID_RIBBON_PATHLINE_USE_STARTFRAME"},
         "Is pathlet",
         "Num. pathlets",
         nullptr,
         nullptr});
}

// Has no ordering panel and no arrow controls. Like the vortex it offers showTrajectory, and for
// these two types Fill also brings up the speed-line tab when the trajectory is shown.
STabDef TimeLineTab() {
    using P = ParamId;
    STabDef tab{OT_TIME_LINE, "Time line", {"General appearance", "Time line"}, {}};
    auto& c = tab.controls;
    c.push_back(Control(32943, "ID_RIBBON_TIMELINE_COLOR", EKind::Colour, "Color", P::color, 0));
    c.push_back(Control(32794, "ID_RIBBON_TIMELINE_HALOCOLOR", EKind::Colour, "Halo", P::haloColor, 0));
    c.push_back(Spin(
        Control(32947, "ID_RIBBON_TIMELINE_THICKNESS", EKind::Real, "Thickness", P::thickness, 0), 0, 100));
    c.push_back(Control(32948, "ID_RIBBON_TIMELINE_SMOOTHNESS", EKind::Integer, "Smooth", P::smoothness, 0));
    c.push_back(
        Control(32944, "ID_RIBBON_TIMELINE_SEED_START", EKind::Point, "Seed line start", P::origin, 1));
    c.push_back(Control(32949, "ID_RIBBON_TIMELINE_SEED_END", EKind::Point, "Seed line end", P::ptEnd, 1));
    c.push_back(Control(32950, "ID_RIBBON_TIMELINE_SEEDLINE_SAMPLES", EKind::Integer, "Seed samples",
                        P::numSamples, 1));
    c.push_back(Control(32952, "ID_RIBBON_TIMELINE_INTEGRATIONSTEPS", EKind::Integer, "Integration steps",
                        P::numSteps, 1));
    c.push_back(Control(32951, "ID_RIBBON_TIMELINE_STEP_SIZE", EKind::Real, "Step size", P::stepLen, 1));
    c.push_back(Control(32953, "ID_RIBBON_TIMELINE_SHOW_SEEDINGLINE", EKind::Check, "Show seeding line",
                        P::showSeedline, 1));
    c.push_back(
        Control(32945, "ID_RIBBON_TIMELINE_START_FRAME", EKind::Integer, "Start frame", P::startFrame, 1));
    c.push_back(Control(32946, "ID_RIBBON_TIMELINE_FIXED_START_FRAME", EKind::Check, "Fixed start frame",
                        P::useFixedStartFrame, 1));
    c.push_back(Control(32954, "ID_RIBBON_TIMELINE_SHOW_TRAJECTORY", EKind::Check, "Show trajectory",
                        P::showTrajectory, 1));
    return tab;
}

// Rectangle, ellipse and triangle: appearance, geometry in the type's own order, ordering.
struct SShapeGeometry {
    int id;
    const char* name;
    const char* label;
    ParamId param;
};

// Builds a tab whose first and last panels are the same for all three shapes; ids and names differ
// per shape, while the four ordering moves share theirs.
STabDef ShapeTab(int type, const char* title, int colorId, const char* colorName, int thicknessId,
                 const char* thicknessName, int solidId, const char* solidName, int hatchedId,
                 const char* hatchedName, const std::vector<SShapeGeometry>& geometry) {
    using P = ParamId;
    STabDef tab{type, title, {"Appearance", "Geometry", "Ordering"}, {}};
    auto& c = tab.controls;
    c.push_back(Control(colorId, colorName, EKind::Colour, "Color", P::color, 0));
    c.push_back(Spin(Control(thicknessId, thicknessName, EKind::Real, "Thickness", P::thickness, 0), 0, 15));
    c.push_back(Control(solidId, solidName, EKind::Check, "Solid", P::IsSolid, 0));
    c.push_back(Control(hatchedId, hatchedName, EKind::Check, "Hatched", P::hatched, 0));
    // The caller's order is kept, since the triangle lists width and height before its center
    // while the other two begin with the center. The center is edited as "x,y"; width, height,
    // radii and rotation are single numbers.
    for (const SShapeGeometry& g : geometry)
        c.push_back(
            Control(g.id, g.name, g.param == P::center ? EKind::Point : EKind::Real, g.label, g.param, 1));
    AddOrdering(c, 2, "Move to Background", 32891, "ID_RIBBON_BACKWARD", 32892, "ID_RIBBON_FORWARD");
    return tab;
}

// Edits the look of a trajectory drawn for a vortex or a time line. Commits from here carry
// OT_SPEED_LINE as the object type, not the type of the object the trajectory belongs to.
STabDef SpeedLineTab() {
    using P = ParamId;
    STabDef tab{OT_SPEED_LINE, "Speed line", {"Appearance"}, {}};
    auto& c = tab.controls;
    c.push_back(Control(32932, "ID_RIBBON_SPEEDLINE_COLOR", EKind::Colour, "Color", P::color, 0));
    c.push_back(Control(32958, "ID_RIBBON_SPEEDLINE_HALO", EKind::Colour, "Halo", P::haloColor, 0));
    // The lists are filled later, with the view's other lists.
    c.push_back(Combo(32934, "ID_RIBBON_SPEEDLINE_TRANSPARENCYMODE", "Transparency", P::speedLineStyle, 0, {},
                      EKind::SpeedStyle, SLS_ALPHA_MASK));
    c.push_back(Control(32940, "ID_RIBBON_SPEEDLINE_ALPHA_MAX", EKind::Real, "Max. alpha", P::alpha, 0));
    c.push_back(Control(32941, "ID_RIBBON_SPEEDLINE_ALPHA_MIN", EKind::Real, "Min. alpha", P::alphaMin, 0));
    // This list and the transparency list both stand for speedLineStyle and differ in their masks.
    // Commit looks both up by the ids 32934 and 32935, and FillSpeedLineLists uses the same ids to
    // add the entries.
    c.push_back(Combo(32935, "ID_RIBBON_SPEEDLINE_THICKNESSMODE", "Thickness", P::speedLineStyle, 0, {},
                      EKind::SpeedStyle, SLS_THICKNESS_MASK));
    c.push_back(
        Control(32955, "ID_RIBBON_SPEEDLINE_THICKNESS_MAX", EKind::Real, "Max. thickness", P::thickness, 0));
    c.push_back(Control(32960, "ID_RIBBON_SPEEDLINE_THICKNESS_MIN", EKind::Real, "Min. thickness",
                        P::thicknessMin, 0));
    return tab;
}

// Built once, on the first call, and constant from then on. Every STab and SControl holds a
// pointer into this vector or into a controls vector inside it, which stays valid because nothing
// is added after construction.
const std::vector<STabDef>& TabDefs() {
    static const std::vector<STabDef> tabs = [] {
        std::vector<STabDef> all;
        // The constructor adds the ribbon tabs in this sequence, so reordering these calls
        // reorders the tabs and the ids that CheckBoxIds returns.
        all.push_back(VortexTab());
        all.push_back(StreamLineTab());
        all.push_back(StreakLineTab());
        all.push_back(PathLineTab());
        all.push_back(TimeLineTab());
        all.push_back(ShapeTab(OT_RECTANGLE, "Rectangle", 32821, "ID_RIBBON_RECT_COLOR", 32822,
                               "ID_RIBBON_RECT_THICKNESS", 32823, "ID_RIBBON_RECT_SOLID", 32929,
                               "ID_RIBBON_RECT_HATCHED",
                               {{32815, "ID_RIBBON_RECT_CENTER", "Center", ParamId::center},
                                {32813, "ID_RIBBON_RECT_WIDTH", "Width", ParamId::width},
                                {32814, "ID_RIBBON_RECT_HEIGHT", "Height", ParamId::height},
                                {32816, "ID_RIBBON_RECT_ROTATION", "Rotation", ParamId::rotAngle}}));
        all.push_back(ShapeTab(OT_ELLIPSE, "Ellipse", 32824, "ID_RIBBON_ELLIPSE_COLOR", 32825,
                               "ID_RIBBON_ELLIPSE_THICKNESS", 32833, "ID_RIBBON_ELLIPSE_SOLID", 32930,
                               "ID_RIBBON_ELLIPSE_HATCHED",
                               {{32827, "ID_RIBBON_ELLIPSE_CENTER", "Center", ParamId::center},
                                {32828, "ID_RIBBON_ELLIPSE_RADIUS1", "Radius1", ParamId::r1},
                                {32829, "ID_RIBBON_ELLIPSE_RADIUS2", "Radius2", ParamId::r2},
                                {32830, "ID_RIBBON_ELLIPSE_ROTATION", "Rotation", ParamId::rotAngle}}));
        // The names end in POINT1 to POINT3, yet the controls edit width, height and center. What
        // is sent depends on the ParamId alone.
        all.push_back(ShapeTab(OT_TRIANGLE, "Triangle", 32810, "ID_RIBBON_TRIANGLE_COLOR", 32811,
                               "ID_RIBBON_TRIANGLE_THICKNESS", 32832, "ID_RIBBON_TRIANGLE_SOLID", 32931,
                               "ID_RIBBON_TRIANGLE_HATCHED",
                               {{32817, "ID_RIBBON_TRIANGLE_POINT1", "Width", ParamId::width},
                                {32818, "ID_RIBBON_TRIANGLE_POINT2", "Height", ParamId::height},
                                {32819, "ID_RIBBON_TRIANGLE_POINT3", "Center", ParamId::center},
                                {32820, "ID_RIBBON_TRIANGLE_ROTATION", "Rotation", ParamId::rotAngle}}));
        all.push_back(SpeedLineTab());
        return all;
    }();
    return tabs;
}

// The order in which the frame hands the palette to its colour buttons (after its own Home colour).
constexpr int kColorButtonOrder[] = {32798, 32821, 32824, 32810, 32836, 315,   32894, 337,   321,  322,
                                     325,   324,   323,   327,   328,   32943, 32794, 32932, 32958};

// "x,y": the part before the first comma and the one after it; a missing part is 0, a third ignored.
Vec2 ReadPoint(const QString& text) {
    // value() gives a default string for an index past the end, where operator[] would be an
    // invalid access. For "1.5,2,7" the parts 0 and 1 give (1.5, 2) and the 7 is not looked at.
    const QStringList parts = text.split(',');
    return Vec2{ReadEditReal(parts.value(0)), ReadEditReal(parts.value(1))};
}

// Fill and the spin buttons both format through here, so a number looks the same whichever wrote
// it: 2.5 becomes "2.500".
QString RealText(float value) { return QString::asprintf("%.3f", static_cast<double>(value)); }

// Small pictures of the drawing order: the moved object is the blue square, in front of or behind
// the white one; the arrow points up towards the front, and a bar at its head marks a move all
// the way.
QIcon OrderIcon(CKelvaneView::EOrderStep step, int size) {
    // All measures below are fractions of the side length, so one routine serves the 32-pixel
    // picture of the large button and the 16-pixel ones of the small buttons.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QColor ink(0x20, 0x40, 0x80);
    const QColor moved(0x4f, 0x81, 0xbd);
    const QRectF back(0.04 * s, 0.10 * s, 0.42 * s, 0.42 * s);
    const QRectF front(0.24 * s, 0.42 * s, 0.42 * s, 0.42 * s);
    const bool towardsFront = step == CKelvaneView::ORDER_TO_FRONT || step == CKelvaneView::ORDER_FORWARD;
    const bool allTheWay = step == CKelvaneView::ORDER_TO_FRONT || step == CKelvaneView::ORDER_TO_BACKGROUND;
    // A sixteenth of the size, but at least one pixel: 2 for the 32-pixel picture and 1 for the
    // 16-pixel one.
    const double pen = std::max(1.0, s / 16.0);
    p.setPen(QPen(ink, pen));
    // Drawn back to front: the one on top hides part of the other.
    p.setBrush(towardsFront ? QColor(Qt::white) : moved);
    // The blue square takes the lower right rectangle in either direction. Only the painting order
    // changes: moving to the front it is painted second and covers the white one, otherwise it is
    // painted first and is partly covered.
    p.drawRect(towardsFront ? back : front);
    p.setBrush(towardsFront ? moved : QColor(Qt::white));
    p.drawRect(towardsFront ? front : back);

    const double x = 0.84 * s;
    const double head = towardsFront ? 0.12 * s : 0.88 * s;
    const double tail = towardsFront ? 0.88 * s : 0.12 * s;
    // Points from the arrow's head back along its shaft. Pixel rows count downwards, so an upward
    // arrow has its head at 0.12 of the height and needs +1; a downward one has it at 0.88 and
    // needs -1.
    const double dir = towardsFront ? 1.0 : -1.0;
    p.setPen(QPen(ink, pen * 1.4, Qt::SolidLine, Qt::FlatCap));
    // The shaft stops short of the head, inside the triangle painted next, so that its flat end
    // does not stick out at the tip.
    p.drawLine(QPointF(x, tail), QPointF(x, head + dir * 0.16 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A move all the way shifts the tip back to make room for the bar. At size 32 the upward bar
    // covers 3.84 to 5.84 and the tip starts at 6.4, which leaves a narrow gap between them.
    const QPointF tip(x, head + dir * (allTheWay ? 0.08 * s : 0.0));
    const QPointF corners[] = {tip, QPointF(x - 0.15 * s, tip.y() + dir * 0.22 * s),
                               QPointF(x + 0.15 * s, tip.y() + dir * 0.22 * s)};
    p.drawPolygon(corners, 3);
    if (allTheWay) p.drawRect(QRectF(x - 0.15 * s, head - (towardsFront ? 0.0 : pen), 0.30 * s, pen));
    // Painting has to be finished before the pixmap is copied into the icon, because the painter
    // would otherwise still be active on it.
    p.end();
    return QIcon(pixmap);
}

// The height of a column of small controls. BuildTab also uses it as the index of the empty
// stretch row below them, since the rows count from 0.
constexpr int kRowsPerColumn = 3;
constexpr int kEditWidth = 64;
constexpr int kPointEditWidth = 124;

}  // namespace

// Joins a table record to the widget made for it. Commit and Fill cast the widget by the record's
// kind without checking, so BuildTab must create exactly the class they expect: CColorButton,
// QLineEdit, QCheckBox or QComboBox. The widget belongs to its Qt parent, not to this struct.
struct CObjectTabs::SControl {
    const SDef* def = nullptr;
    // The widget named after the resource: the edit itself for an edit with spin buttons.
    QWidget* widget = nullptr;
};

// The built form of one table entry. It is allocated on its own because the signal handlers keep
// its address, and that must not change while the list of tabs grows.
struct CObjectTabs::STab {
    const STabDef* def = nullptr;
    int ribbonIndex = -1;
    std::vector<SControl> controls;

    // Ids are looked up within this tab, where they are unique. The result points into the
    // controls vector, so it must not be kept while BuildTab is still appending to it.
    const SControl* Find(int id) const {
        for (const SControl& control : controls)
            if (control.def->id == id) return &control;
        return nullptr;
    }
};

// The widgets are created here once and reused for every object; later calls only show, hide and
// fill the tabs. The callbacks may be set afterwards, since Commit tests each one before calling
// it.
CObjectTabs::CObjectTabs(CRibbon* ribbon, QWidget* parentForWidgets)
    : QObject(parentForWidgets), ribbon_(ribbon) {
    for (const STabDef& def : TabDefs()) {
        auto tab = std::make_unique<STab>();
        tab->def = &def;
        tab->ribbonIndex = ribbon_->AddTab(tr(def.title), true);
        BuildTab(*tab);
        tabs_.push_back(std::move(tab));
    }
    // A second pass, since the palette order jumps between tabs and every button has to exist
    // before it can be collected. All ids in the list belong to Colour controls, which the cast
    // below depends on.
    for (int id : kColorButtonOrder)
        for (const auto& tab : tabs_)
            if (const SControl* control = tab->Find(id))
                colorButtons_.push_back(static_cast<CColorButton*>(control->widget));
}

// Defaulted here, where STab is a complete type, because deleting the tabs needs its full
// definition.
CObjectTabs::~CObjectTabs() = default;

// Makes one ribbon panel per caption and scans the tab's whole control list for each, placing
// those that name the panel. Full-height buttons go straight into the panel's row; small controls
// go into grid columns between them.
void CObjectTabs::BuildTab(STab& tab) {
    const STabDef& def = *tab.def;
    for (std::size_t panelIndex = 0; panelIndex < def.panels.size(); ++panelIndex) {
        CRibbonPanel* panel = ribbon_->AddPanel(tab.ribbonIndex, tr(def.panels[panelIndex]));
        QWidget* body = panel->Body();
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // Small controls fill columns of three rows, label left of the control.
        QGridLayout* column = nullptr;
        // Starting at "full" makes the first small control open a column, so a panel with large
        // buttons alone gets no empty grid.
        int rowsUsed = kRowsPerColumn;
        // Returns the grid row for the next small control and opens a new column when the current
        // one is full. Four controls in a row get 0, 1, 2 and then 0 again in a second column. It
        // may replace column, so it has to be called before column is used.
        auto nextRow = [&]() {
            if (rowsUsed == kRowsPerColumn) {
                column = new QGridLayout();
                column->setContentsMargins(0, 0, 0, 0);
                column->setHorizontalSpacing(4);
                column->setVerticalSpacing(2);
                // The empty row below the three takes up spare height, which keeps the controls
                // together at the top.
                column->setRowStretch(kRowsPerColumn, 1);
                row->addLayout(column);
                rowsUsed = 0;
            }
            return rowsUsed++;
        };
        // Called before a full-height button is added. Without it, a small control that follows
        // would fill a gap in the column to the left of that button and appear out of order.
        auto endColumn = [&]() { rowsUsed = kRowsPerColumn; };
        QVBoxLayout* orderColumn = nullptr;

        for (const SDef& control : def.controls) {
            if (control.panel != static_cast<int>(panelIndex)) continue;
            const int id = control.id;
            auto tag = [&](QWidget* widget) {
                widget->setObjectName(control.name);
                widget->setProperty("commandId", id);
                if (control.tip != nullptr) widget->setToolTip(tr(control.tip));
            };
            auto labelled = [&](QWidget* shown, QWidget* buddy) {
                const int at = nextRow();
                auto* label = new QLabel(tr(control.label), body);
                label->setBuddy(buddy);
                column->addWidget(label, at, 0);
                column->addWidget(shown, at, 1, Qt::AlignLeft);
            };
            // The handler below outlives this loop, so it captures pointers to the tab and the
            // table record, both of which stay put, and not the loop's references.
            const STab* self = &tab;
            const SDef* controlDef = &control;
            auto commit = [this, self, controlDef] {
                // Looks the control up when the signal arrives. Its SControl does not exist yet at
                // this point, and its address could still change as more controls are appended.
                if (const SControl* found = self->Find(controlDef->id)) Commit(*self, *found);
            };
            QWidget* widget = nullptr;
            switch (control.kind) {
                case EKind::Colour: {
                    endColumn();
                    auto* button = new CColorButton(tr(control.label), body);
                    tag(button);
                    connect(button, &CColorButton::colorChosen, this, commit);
                    row->addWidget(button, 0, Qt::AlignTop);
                    widget = button;
                    break;
                }
                case EKind::Real:
                case EKind::Integer:
                case EKind::Point:
                case EKind::Threshold: {
                    auto* edit = new QLineEdit(body);
                    tag(edit);
                    connect(edit, &QLineEdit::editingFinished, this, commit);
                    widget = edit;
                    // An edit without a range goes directly into the grid. With one, the edit and
                    // its two arrows are wrapped in a box that takes the grid cell, while the edit
                    // remains the registered widget.
                    if (control.spinMax < control.spinMin) {
                        edit->setFixedWidth(control.kind == EKind::Point ? kPointEditWidth : kEditWidth);
                        labelled(edit, edit);
                        break;
                    }
                    // Spin buttons beside the edit: they step by one within the range and commit.
                    auto* box = new QWidget(body);
                    auto* line = new QHBoxLayout(box);
                    line->setContentsMargins(0, 0, 0, 0);
                    line->setSpacing(0);
                    edit->setParent(box);
                    edit->setFixedWidth(kEditWidth);
                    line->addWidget(edit);
                    auto* arrows = new QVBoxLayout();
                    arrows->setContentsMargins(0, 0, 0, 0);
                    arrows->setSpacing(0);
                    const double minimum = control.spinMin;
                    const double maximum = control.spinMax;
                    // Up comes first so that it ends up above down. Auto-repeat makes a held arrow
                    // click again and again, and each click steps and commits.
                    for (int direction : {+1, -1}) {
                        auto* arrow = new QToolButton(box);
                        arrow->setObjectName(direction > 0 ? "spinUp" : "spinDown");
                        arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
                        arrow->setAutoRepeat(true);
                        arrow->setFixedSize(14, 11);
                        arrow->setIconSize(QSize(6, 6));
                        arrows->addWidget(arrow);
                        connect(arrow, &QToolButton::clicked, this,
                                [edit, direction, minimum, maximum, commit] {
                                    // Steps from whatever the edit shows now and then clamps. With
                                    // a range of 0 to 15, up from 14.5 gives 15.5, held to 15 and
                                    // shown as "15.000"; down from 0.3 gives 0. The text has to be
                                    // set before commit, which reads the value back from the edit.
                                    const double value =
                                        std::clamp(static_cast<double>(ReadEditReal(edit->text())) + direction,
                                                   minimum, maximum);
                                    edit->setText(RealText(static_cast<float>(value)));
                                    commit();
                                });
                    }
                    line->addLayout(arrows);
                    labelled(box, edit);
                    break;
                }
                case EKind::Check: {
                    auto* box = new QCheckBox(tr(control.label), body);
                    tag(box);
                    // Matches the unchecked state of a new box. The map spans all tabs and is
                    // keyed by id alone, so the id of a check box must not be used by one in
                    // another tab.
                    checkFlags_[id] = false;
                    connect(box, &QCheckBox::clicked, this, commit);
                    // The row first: it may open a new column.
                    const int at = nextRow();
                    column->addWidget(box, at, 0, 1, 2);
                    widget = box;
                    break;
                }
                case EKind::Combo:
                case EKind::SpeedStyle: {
                    auto* combo = new QComboBox(body);
                    tag(combo);
                    // As wide as a dozen letters, so that the tab stays narrow; the list itself
                    // opens as wide as its longest item.
                    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                    combo->setMinimumContentsLength(13);
                    for (const SItem& item : control.items) combo->addItem(tr(item.text), item.data);
                    // activated reports a choice by the user and not a change made in code, so
                    // Fill and FillSpeedLineLists can set the current item without causing a
                    // commit.
                    connect(combo, &QComboBox::activated, this, commit);
                    labelled(combo, combo);
                    widget = combo;
                    break;
                }
                case EKind::Snap:
                case EKind::Recalculate: {
                    auto* button = new QPushButton(tr(control.label), body);
                    tag(button);
                    connect(button, &QPushButton::clicked, this, commit);
                    const int at = nextRow();
                    column->addWidget(button, at, 0, 1, 2, Qt::AlignLeft);
                    widget = button;
                    break;
                }
                case EKind::Order: {
                    auto* button = new QToolButton(body);
                    tag(button);
                    button->setAutoRaise(true);
                    connect(button, &QToolButton::clicked, this, commit);
                    widget = button;
                    if (*control.label != '\0') {
                        // The labelled move is the panel's large button.
                        endColumn();
                        // On two lines under its picture, as large ribbon buttons are.
                        QString text = tr(control.label);
                        // Breaks at the last space: "Move to Background" becomes "Move to" above
                        // "Background". A label without a space stays on one line.
                        const qsizetype lastSpace = text.lastIndexOf(' ');
                        if (lastSpace > 0) text[lastSpace] = '\n';
                        button->setText(text);
                        button->setIcon(OrderIcon(control.order, 32));
                        button->setIconSize(QSize(32, 32));
                        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                        row->addWidget(button, 0, Qt::AlignTop);
                        break;
                    }
                    // The column is made when the first small move appears, which puts it to the
                    // right of the large button already added to the row.
                    if (orderColumn == nullptr) {
                        orderColumn = new QVBoxLayout();
                        orderColumn->setContentsMargins(0, 0, 0, 0);
                        orderColumn->setSpacing(0);
                        row->addLayout(orderColumn);
                    }
                    button->setIcon(OrderIcon(control.order, 16));
                    button->setIconSize(QSize(16, 16));
                    orderColumn->addWidget(button);
                    break;
                }
            }
            // Every kind is registered, buttons included, since the handler finds its control
            // through this list. The order is by panel first and then by the table.
            tab.controls.push_back({&control, widget});
        }
        if (orderColumn != nullptr) orderColumn->addStretch(1);
    }
}

// Turns one widget's state into a typed value and sends it. Each kind picks the CParamValue type
// that fits its parameter; kinds that are pure actions, and lookups that fail, return before a bag
// is made.
void CObjectTabs::Commit(const STab& tab, const SControl& control) {
    const SDef& def = *control.def;
    ParamId param = def.param;
    CParamValue value;
    switch (def.kind) {
        case EKind::Colour:
            value = CParamValue::Colour(ColorToRgba(static_cast<CColorButton*>(control.widget)->Color()));
            break;
        case EKind::Real:
            value = CParamValue::Float(ReadEditReal(static_cast<QLineEdit*>(control.widget)->text()));
            break;
        case EKind::Integer:
            value = CParamValue::Int(ReadBoundedInt(static_cast<QLineEdit*>(control.widget), param, tab.def->type));
            break;
        case EKind::Point:
            value = CParamValue::Point(ReadPoint(static_cast<QLineEdit*>(control.widget)->text()));
            break;
        case EKind::Threshold: {
            // Percent, with or without its sign.
            const QString text = static_cast<QLineEdit*>(control.widget)->text();
            // indexOf gives -1 when there is no percent sign, and left(-1) keeps the whole text,
            // so "35%" and "35" both give about 0.35.
            value = CParamValue::Double(static_cast<double>(ReadEditReal(text.left(text.indexOf('%')))) * 0.01);
            break;
        }
        case EKind::Check: {
            // The stored flag decides, not the state Qt has just given the box: it is flipped,
            // written back to the box and sent. setChecked does not emit clicked, so this does not
            // come round again.
            bool& flag = checkFlags_[def.id];
            flag = !flag;
            static_cast<QCheckBox*>(control.widget)->setChecked(flag);
            value = CParamValue::Bool(flag);
            break;
        }
        case EKind::Combo:
            value = CParamValue::Int(static_cast<QComboBox*>(control.widget)->currentData().toInt());
            break;
        case EKind::SpeedStyle: {
            // Either list sends both modes as one value.
            const SControl* transparency = tab.Find(32934);
            const SControl* thickness = tab.Find(32935);
            // The two modes travel as one number, so with either list absent there is nothing
            // complete to send.
            if (transparency == nullptr || thickness == nullptr) return;
            // Changing the transparency sends the current thickness mode along with it, and the
            // reverse. Fill takes the number apart again with each list's mask.
            value = CParamValue::Int(static_cast<QComboBox*>(transparency->widget)->currentData().toInt() |
                                     static_cast<QComboBox*>(thickness->widget)->currentData().toInt());
            break;
        }
        case EKind::Recalculate: {
            // The same as committing the trajectory length: the view recomputes the trajectories.
            const SControl* steps = tab.Find(32882);
            if (steps == nullptr) return;
            // Reads the trajectory length edit, not the button. The button's record names the same
            // parameter, so the same bound applies and the value goes out under trajectorySteps.
            value = CParamValue::Int(ReadBoundedInt(static_cast<QLineEdit*>(steps->widget), param, tab.def->type));
            break;
        }
        case EKind::Snap:
            // Acts on the selection through a callback without a parameter, so no bag is sent; the
            // ordering case below does the same with its step.
            if (snapToVortexCore) snapToVortexCore();
            return;
        case EKind::Order:
            if (orderSelection) orderSelection(def.order);
            return;
    }
    // The bag holds the tab's type and the one parameter that was changed. The tab's other values
    // are left out, so that editing one field does not send what the rest happen to show.
    CDrawingObjectParams bag;
    bag.SetInt(ParamId::objectType, tab.def->type);
    bag.Set(param, value);
    if (sendToView) sendToView(bag, StepName(tab, control).toStdString());
}

// Joins the translated tab title and control label, for example "Vortex: Thickness". Only controls
// that send a value get here, and all of those have a label.
QString CObjectTabs::StepName(const STab& tab, const SControl& control) const {
    return tr(tab.def->title) + ": " + tr(control.def->label);
}

// Writes every control of the tab from the bag. The signals connected to the edits, check boxes
// and combo boxes do not fire for changes made in code, so filling them does not send the values
// back.
void CObjectTabs::Fill(const STab& tab, const CDrawingObjectParams& bag) {
    for (const SControl& control : tab.controls) {
        const SDef& def = *control.def;
        switch (def.kind) {
            case EKind::Colour:
                static_cast<CColorButton*>(control.widget)->SetColor(RgbaToColor(bag.GetColor(def.param)));
                break;
            case EKind::Real:
                static_cast<QLineEdit*>(control.widget)->setText(RealText(bag.GetFloat(def.param)));
                break;
            case EKind::Integer:
                static_cast<QLineEdit*>(control.widget)
                    ->setText(QString::asprintf("%d", bag.GetInt(def.param)));
                break;
            case EKind::Point: {
                const Vec2 p = bag.GetPoint(def.param);
                static_cast<QLineEdit*>(control.widget)
                    ->setText(
                        QString::asprintf("%.3f,%.3f", static_cast<double>(p.x), static_cast<double>(p.y)));
                break;
            }
            case EKind::Threshold:
                // The product in float, so that a stored 0.35 shows as 35%, not 34%.
                static_cast<QLineEdit*>(control.widget)
                    ->setText(QString::asprintf("%d%%", static_cast<int>(bag.GetFloat(def.param) * 100.0f)));
                break;
            case EKind::Check: {
                bool value = bag.GetBool(def.param);
                // Objects keep "hatched" as drawStippled and never report it under its own id.
                if (def.param == ParamId::hatched && !bag.Has(ParamId::hatched))
                    value = bag.GetBool(ParamId::drawStippled);
                // The flag and the box are set together. Commit flips the flag, so if it were left
                // stale the next click would send the value the object already has.
                checkFlags_[def.id] = value;
                static_cast<QCheckBox*>(control.widget)->setChecked(value);
                break;
            }
            case EKind::Combo: {
                auto* combo = static_cast<QComboBox*>(control.widget);
                // findData gives -1 for a value that is not in the list, and the combo box then
                // shows no item instead of a wrong one.
                combo->setCurrentIndex(combo->findData(bag.GetInt(def.param)));
                break;
            }
            case EKind::SpeedStyle: {
                auto* combo = static_cast<QComboBox*>(control.widget);
                // Keeps only this list's bits before searching, since the entries hold the bare
                // mode without the other list's part. Until FillSpeedLineLists has run there are
                // no entries and nothing is selected.
                combo->setCurrentIndex(combo->findData(bag.GetInt(def.param) & def.mask));
                break;
            }
            case EKind::Snap:
            case EKind::Recalculate:
            case EKind::Order:
                break;
        }
    }
    // A shown trajectory brings its own tab along.
    const int type = tab.def->type;
    if ((type == OT_VORTEX || type == OT_TIME_LINE) && bag.GetBool(ParamId::showTrajectory) &&
        bag.GetTrajectoryParams() != nullptr)
        FillSpeedLine(*bag.GetTrajectoryParams());
}

// Shows and fills the speed-line tab from the trajectory's own bag, ignoring a bag of any other
// type. It calls Fill again from within Fill, but just one level deep, because a speed line is
// neither of the two types that lead here.
void CObjectTabs::FillSpeedLine(const CDrawingObjectParams& bag) {
    if (bag.GetInt(ParamId::objectType) != OT_SPEED_LINE) return;
    const STab* tab = FindTab(OT_SPEED_LINE);
    if (tab == nullptr) return;
    ribbon_->ShowContextTab(tab->ribbonIndex, true);
    Fill(*tab, bag);
}

// Returns the tab that edits the type, or null for a type without one, which callers must check.
CObjectTabs::STab* CObjectTabs::FindTab(int typeCode) const {
    for (const auto& tab : tabs_)
        if (tab->def->type == typeCode) return tab.get();
    return nullptr;
}

// The ribbon is changed only when the type differs from the last one shown; for another object of
// the same type the tab is just filled again. A type without a tab counts as OT_UNKNOWN, which
// hides the open tabs unless keepOtherTabs is set.
void CObjectTabs::ShowObjectTab(const CDrawingObjectParams& bag, bool keepOtherTabs) {
    const int type = bag.GetInt(ParamId::objectType);
    // The speed line tab has no routine of its own: it comes with a vortex or time line.
    const STab* tab = type == OT_SPEED_LINE ? nullptr : FindTab(type);
    const int fill = tab != nullptr ? type : OT_UNKNOWN;
    if (fill != currentFill_) {
        currentFill_ = fill;
        // Hiding has to come before both showing and filling: Fill may bring up the speed-line tab
        // for a shown trajectory, and hiding later would take that away again.
        if (!keepOtherTabs) ribbon_->HideContextTabs();
        if (tab != nullptr) ribbon_->ShowContextTab(tab->ribbonIndex, true);
    }
    if (tab != nullptr) Fill(*tab, bag);
}

// Updates the values without hiding tabs or touching currentFill_. Bags for a speed line itself
// are ignored; its tab is filled through the vortex or time line that owns the trajectory.
void CObjectTabs::RefreshObjectTab(const CDrawingObjectParams& bag) {
    const int type = bag.GetInt(ParamId::objectType);
    if (type == OT_SPEED_LINE) return;
    if (const STab* tab = FindTab(type)) Fill(*tab, bag);
}

void CObjectTabs::HideObjectTabs() {
    ribbon_->HideContextTabs();
    // Forgets the last type, so that selecting an object of that type again counts as a change and
    // shows its tab. Otherwise ShowObjectTab would fill a tab that stays hidden.
    currentFill_ = OT_UNKNOWN;
}

// Puts the entries into the two mode lists that the table leaves empty. It can be called
// repeatedly, since each list is cleared first and its choice restored.
void CObjectTabs::FillSpeedLineLists() {
    const STab* tab = FindTab(OT_SPEED_LINE);
    if (tab == nullptr) return;
    auto fill = [&](int id, std::initializer_list<SItem> items) {
        const SControl* control = tab->Find(id);
        if (control == nullptr) return;
        auto* combo = static_cast<QComboBox*>(control->widget);
        // Refilling keeps what was shown.
        const QVariant shown = combo->currentData();
        combo->clear();
        for (const SItem& item : items) combo->addItem(tr(item.text), item.data);
        // The earlier choice is found by its data, not its position. On the first call the list
        // was empty, so the saved value is invalid and the first entry, the constant mode, is
        // selected.
        combo->setCurrentIndex(shown.isValid() ? combo->findData(shown) : 0);
    };
    fill(32934, {{"Constant alpha", SLS_CONSTANT_ALPHA},
                 {"Increasing alpha", SLS_INCREASING_ALPHA},
                 {"Decreasing alpha", SLS_DECREASING_ALPHA}});
    fill(32935, {{"Constant thickness", SLS_CONSTANT_THICKNESS},
                 {"Increasing thickness", SLS_INCREASING_THICKNESS},
                 {"Decreasing thickness", SLS_DECREASING_THICKNESS}});
}

// Gives the index the ribbon assigned when the tab was added, or -1 for a type without a tab.
int CObjectTabs::TabIndex(int typeCode) const {
    const STab* tab = FindTab(typeCode);
    return tab != nullptr ? tab->ribbonIndex : -1;
}

// Uses find rather than operator[], so asking for an unknown id answers false without adding an
// entry to the map.
bool CObjectTabs::CheckFlag(int commandId) const {
    const auto found = checkFlags_.find(commandId);
    return found != checkFlags_.end() && found->second;
}

// Collects the ids tab by tab in the order the tabs were built, which gives the keys that BuildTab
// entered in checkFlags_.
std::vector<int> CObjectTabs::CheckBoxIds() const {
    std::vector<int> ids;
    for (const auto& tab : tabs_)
        for (const SControl& control : tab->controls)
            if (control.def->kind == EKind::Check) ids.push_back(control.def->id);
    return ids;
}

// Needs the type as well as the id, because the ordering buttons repeat their ids across tabs. For
// an edit with spin buttons the result is the edit itself, not the box around it; an unknown type
// or id gives null.
QWidget* CObjectTabs::Control(int typeCode, int commandId) const {
    const STab* tab = FindTab(typeCode);
    if (tab == nullptr) return nullptr;
    const SControl* control = tab->Find(commandId);
    return control != nullptr ? control->widget : nullptr;
}
