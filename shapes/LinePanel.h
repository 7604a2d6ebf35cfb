#pragma once

// What the line tools switch on the line construction panel while they work:
// the offset distance entry, the three kind buttons of the tools that pick a
// line, and the distance shown while the pointer moves. The panel implements
// it while it is open; with no panel the tools switch nothing.
class LinePanel {
public:
    // The kind buttons the tools lock while a pick is pending.
    enum class Kind { Parallel, Perpendicular, Stretch };

    virtual ~LinePanel() = default;
    virtual void EnableDistanceEdit(bool enable) = 0;
    virtual void EnableDistanceOk(bool enable) = 0;
    virtual void EnableKind(Kind kind, bool enable) = 0;
    virtual void ShowDistance(double distance) = 0;
};

// The open line panel, or null.
LinePanel* ParallDlgInstance();
// Returns the previous one; the panel sets itself when it opens and clears
// itself when it closes. The panel is not built yet, so for now only the
// tests call it, with a stand-in panel; the program runs without one, which
// the tools answer by doing nothing.
LinePanel* SetParallDlgInstance(LinePanel* panel);

// The tools' calls: each does nothing while no panel is open.
namespace linepanel {
void EnableDistanceEdit(bool enable);
void EnableDistanceOk(bool enable);
void EnableKinds(bool parallel, bool perpendicular, bool stretch);
void ShowDistance(double distance);
}  // namespace linepanel
