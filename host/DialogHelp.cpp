#include "host/DialogHelp.h"

#include "platform/Desktop.h"
#include "platform/Folders.h"

namespace {

constexpr const char* kContents = "contents.htm";

}  // namespace

std::string HelpPagePath(const std::string& topic) {
    return platform::DataFolder() + "help/" + (topic.empty() ? kContents : topic);
}

bool ShowHelpTopic(const std::string& topic) {
    return platform::OpenWithDesktop(HelpPagePath(topic));
}

std::string CalibrationGuidePath() {
    return platform::DataFolder() + "HowToCalibrate/Calibration.htm";
}
