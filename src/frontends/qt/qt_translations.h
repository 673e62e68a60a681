// Qt's own texts (file dialogs, standard buttons, context menus) in Chinese, from
// the translations the system installs with Qt.
#pragma once

namespace platix::gui {

// Installs Qt's Chinese translation into the application once; false when the
// system has none (Qt then speaks English in its own dialogs).
bool LoadQtTranslations();

}  // namespace platix::gui
