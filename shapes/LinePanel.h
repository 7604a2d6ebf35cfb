#pragma once

// What the line tools switch on the line construction panel while they work:
// the offset distance entry, the three kind buttons of the tools that pick a
// line, the fillet's radius entry, and the distance and radius shown while
// the pointer moves. The panel implements
// it while it is open; with no panel the tools switch nothing.
class LinePanel {
public:
    // The kind buttons the tools lock while a pick is pending.
    enum class Kind { Parallel, Perpendicular, Stretch };
    // What a click placing a parallel or a fillet finds in the panel's
    // entry: nothing typed (the click's own value counts), a typed value
    // taken, or a typed text refused with a message (the click does nothing).
    enum class Typed { None, Taken, Refused };

    virtual ~LinePanel() = default;
    virtual void EnableDistanceEdit(bool enable) = 0;
    virtual void EnableDistanceOk(bool enable) = 0;
    virtual void EnableKind(Kind kind, bool enable) = 0;
    virtual void ShowDistance(double distance) = 0;
    virtual void EnableRadius(bool) {}
    virtual void ShowRadius(double) {}
    // The distance or radius the user typed and has not used yet: a click
    // on the Plan uses it in place of the pointer's.
    virtual Typed TakeTypedDistance(double&) { return Typed::None; }
    virtual Typed TakeTypedRadius(double&) { return Typed::None; }
};

// The open line panel, or null.
LinePanel* ParallDlgInstance();
// Returns the previous one; the panel sets itself when it opens and clears
// itself when it closes (tests may set a stand-in panel).
LinePanel* SetParallDlgInstance(LinePanel* panel);

// The tools' calls: each does nothing while no panel is open.
namespace linepanel {
void EnableDistanceEdit(bool enable);
void EnableDistanceOk(bool enable);
void EnableKinds(bool parallel, bool perpendicular, bool stretch);
void ShowDistance(double distance);
// The radius edit and its OK together.
void EnableRadius(bool enable);
void ShowRadius(double radius);
LinePanel::Typed TakeTypedDistance(double& distance);
LinePanel::Typed TakeTypedRadius(double& radius);
}  // namespace linepanel
