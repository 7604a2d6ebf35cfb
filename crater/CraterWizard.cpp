/*
 * Keeps the open wizard in one file-level pointer; setting it returns the one replaced.
 */
#include "crater/CraterWizard.h"

namespace {
CraterWizard* instance = nullptr;
}

CraterWizard* VoronkaDlgInstance() {
    return instance;
}

CraterWizard* SetVoronkaDlgInstance(CraterWizard* wizard) {
    CraterWizard* previous = instance;
    instance = wizard;
    return previous;
}
