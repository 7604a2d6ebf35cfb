#pragma once

#include <QStringList>

#include <memory>

class CameraBase;
class CMainFrame;

// What the start-up leaves running: the camera database and the main window,
// or an exit code when the program cannot start.
struct StartUp {
    StartUp();
    StartUp(StartUp&&) noexcept;
    ~StartUp();

    std::unique_ptr<CameraBase> cameras;
    std::unique_ptr<CMainFrame> frame;
    int exitCode = 0;
};

// Loads Qt's Russian texts, installs the real message boxes and file dialogs
// where the caller installed none, registers the shapes, seeds and opens the camera
// database (a missing one ends the start with a non-zero code after its
// message), then shows the main window maximised with the default layout.
StartUp StartProgram(const QStringList& arguments);
