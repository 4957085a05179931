/*
 * Holds the fixed tables that the --all and --list runs walk through. Each table is built on the
 * first call and handed out by reference, so callers share one copy that lives until the process
 * ends. With 14 subjects, 5 schemes and 3 scales, a full run asks for 210 pictures.
 */
#include "CSnapshotSet.h"

namespace qor {

const std::vector<CSnapshotSubject>& CSnapshotSet::subjects()
{
    // Popup and opener are either both null or both set; entries with two values leave textSource
    // null.
    static const std::vector<CSnapshotSubject> kSubjects = {
        {nullptr, nullptr},
        {"ui:win-settings", "main-window.button-row.settings"},
        {"ui:win-global-settings", "main-window.button-row.settings"},
        {"ui:win-whatsnew", "main-window.button-row.presets"},
        {"ui:win-correlation-meter", "main-window.c.meters.correlation-meter"},
        {"ui:calculator", "main-window.c.delay.calculator.button"},
        {"ui:win-preset-manager", "main-window.button-row.presets"},
        {"ui:win-error-message", "main-window.button-row.presets"},
        {"ui:win-message", "main-window.button-row.presets"},
        {"ui:win-confirmation", "main-window.button-row.presets"},
        {"ui:label-copy-paste", "main-window.button-row.presets"},
        {"ui:virtual-keyboard", "main-window.button-row.presets"},
        {"ui:virtual-keyboard-digital", "main-window.button-row.presets"},
        // The list of the UI scales, as a selector of the settings window would open it.
        {"ui:window-app-popup-list", "main-window.button-row.settings", "ui.ui-scale-titles"},
    };
    return kSubjects;
}

const std::vector<const char*>& CSnapshotSet::schemes()
{
    static const std::vector<const char*> kSchemes = {"Military", "Default", "Red", "Blue", "Green"};
    return kSchemes;
}

const std::vector<const char*>& CSnapshotSet::scales()
{
    // Kept as text because the value is passed on as the setting's text, not as a number.
    static const std::vector<const char*> kScales = {"0.8", "1.0", "1.25"};
    return kScales;
}

} // namespace qor
