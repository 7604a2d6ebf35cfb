#pragma once

#include <string>
#include <vector>

#include "model/Point3D.h"

class Voronka;

// What a crater asks of the open crater wizard. The wizard implements it and
// announces itself while it is open.
class CraterWizard {
public:
    virtual ~CraterWizard() = default;
    // The prompt line of the crater page.
    virtual void SetInfoText(const std::string& text) = 0;
    // The outline is complete: the prompt is emptied, the crater buttons enabled.
    virtual void ClearCraterPrompt() = 0;
    // The rim nodes 1..4 and the bottom node, X Y Z; the crater shown from now on.
    virtual void ShowCraterGeometry(const std::vector<Point3D>& points, Voronka& crater) = 0;
};

// The open wizard, or null.
CraterWizard* VoronkaDlgInstance();
// Set by the wizard when it opens, null when it closes; returns the previous one.
CraterWizard* SetVoronkaDlgInstance(CraterWizard* wizard);
