#pragma once

#include <cstdint>

class PlanManagers;
class Voronka;
struct CraterChargeInput;
struct CraterChargeResult;

// The crater the crater wizard works on, held by its plan and identity
// rather than its address: an undo or redo step replaces the Plan's objects
// by copies and frees the old ones, a deletion takes the crater off the Plan.
// While the crater is off its plan nothing is written to it; when an undo or
// redo puts it back, the copy on the plan is the held crater again.
class CraterHold {
public:
    // Holds `crater`, found on one of the plans; holds nothing when it is on
    // none of them.
    void Hold(PlanManagers& plans, const Voronka& crater);
    void Release();
    // The held crater while it is on its plan, else null.
    Voronka* Get();
    bool Holds() const { return plans_ != nullptr; }
    // A computation stored in the held crater and in every copy of it that
    // its plan's undo history keeps, so that undo and redo bring the crater
    // back with it. Nothing while the crater is off its plan.
    void ApplyCharge(const CraterChargeInput& in, const CraterChargeResult& result);

private:
    PlanManagers* plans_ = nullptr;
    int plan_ = -1;
    std::uint64_t identity_ = 0;
};
