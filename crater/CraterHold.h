#pragma once

#include <cstdint>

class PlanManagers;
class Voronka;

// The crater the crater wizard works on, held by its plan and serial rather
// than its address: an undo or redo step replaces the Plan's objects by
// copies and frees the old ones, a deletion takes the crater off the Plan.
// After either the crater is no longer found and nothing is written to it.
class CraterHold {
public:
    // Holds `crater`, found on one of the plans; holds nothing when it is on
    // none of them.
    void Hold(PlanManagers& plans, const Voronka& crater);
    void Release();
    // The held crater while it is still on its plan, else null (and the hold
    // ends, so a later copy at the same address is never taken for it).
    Voronka* Get();
    bool Holds() const { return plans_ != nullptr; }

private:
    PlanManagers* plans_ = nullptr;
    int plan_ = -1;
    std::uint64_t serial_ = 0;
};
