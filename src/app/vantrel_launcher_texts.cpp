// The text dictionary of VantrelLauncher.
#include "app/vantrel_launcher.h"

void VantrelLauncher::rafraichir_dictionnaire_textes() {
    const std::shared_ptr<const Json> overrides = custom_texts.get();
    // Built whole, then swapped in one step: workers see the old or the new dictionary.
    set_texts(build_dictionary(lang_code.get(), overrides ? *overrides : Json::object()));
}
