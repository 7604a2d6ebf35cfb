#pragma once

#include <functional>
#include <string>
#include <vector>

// Every test gets a home of its own so no real user file is touched, and
// no test sees what an earlier one in the same process left behind.
namespace testenv {

// Makes the process's temporary folder and a first home in it (HOME and
// the XDG folders), and sets the Qt platform to offscreen when none is set.
// Call before creating the app.
void Prepare();

// Puts back what a setter of the program's (one that returns what it
// replaces, as the dialog handlers' do) held when this was made.
template <class T>
std::function<void()> AsFound(T (*set)(T)) {
    T found = set(T{});
    set(found);
    return [set, found] { set(found); };
}

// Call once the app exists and the tests' answers to dialogs are set, before
// the tests run: from here on every test starts as the first one would in a
// process of its own. Before each test the environment variables are put
// back as they are now; HOME and the XDG data and config folders point to a
// fresh empty home (the per-user data folder with its camera database, the
// sizes file in Documents, QSettings' recent files); the main window's state
// is the start-up's; the C, C++ and Qt locales and Qt's translators are as
// now; the dialog handlers of the core and each of `more` are as now. After each
// test its home is removed.
void IsolateEachTest(std::vector<std::function<void()>> more = {});

// The home of the running test (made by Prepare before the first one).
const std::string& TempHome();
// Messages print and take their default answer; file questions, the
// parameter dialogs, text and colour questions are cancelled: the program's start-up
// then keeps these instead of opening real dialogs that would wait for a user.
void AnswerDialogsQuietly();

// A fresh empty folder of the process's temporary folder; it stays until
// the process ends, so files a test helper makes once for many tests stay.
std::string NewTempDir(const std::string& name);

// Removes the process's temporary folder; the last call of main.
void CleanUp();

}  // namespace testenv
