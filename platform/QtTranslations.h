#pragma once

// Qt's own texts (standard buttons, file dialogs, edit field menus) in
// Russian, to match the rest of the interface whatever the desktop language.
namespace platform {

// Loads Qt's Russian catalogues from Qt's translations folder into the
// running application; once per application, so the start-up may run again.
// A missing catalogue leaves Qt's English texts.
void InstallQtTranslations();

}  // namespace platform
