#pragma once

#include <string>

// Every test run gets a home of its own so no real user file is touched.
namespace testenv {

// Sets HOME and the XDG folders to a fresh temporary folder and the Qt
// platform to offscreen when none is set. Call before creating the app.
void Prepare();

// The temporary home made by Prepare.
const std::string& TempHome();
// Messages print and take their default answer; file questions, the
// parameter dialogs, text and colour questions are cancelled: the program's start-up
// then keeps these instead of opening real dialogs that would wait for a user.
void AnswerDialogsQuietly();

// A fresh empty folder under the temporary home.
std::string NewTempDir(const std::string& name);

}  // namespace testenv
