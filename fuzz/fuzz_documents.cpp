// A theme document laid over the settings and read group by group, and the same bytes as a
// preferences file.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/json_file.h"
#include "core/settings_store.h"
#include "texts/text_dictionary.h"
#include "theme/theme_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Json document;
    try {
        document = parse_json_object(bytes);
    } catch (const std::exception&) {
        return 0;  // skipped, as the layer loading skips it
    }
    Json config = default_config();
    try {
        merge_document(config, document);
    } catch (const std::exception&) {
        // A member that is no object: the merge stops there.
    }
    merge_preferences(config, document);
    const ThemeView view(std::make_shared<const Json>(config[kThemeKey]));
    const ThemeGroup fenetre = view.group("fenetre");
    (void)window_size(fenetre);
    (void)fenetre.colour("contour");
    (void)view.group("fond_ecran").files("diaporama_paths", QStringLiteral("/assets"));
    (void)view.group("bouton_action").flag("gras");
    (void)build_dictionary(preference_text(config, Preference::Language), config[kCustomTextsKey]);
    return 0;
}
