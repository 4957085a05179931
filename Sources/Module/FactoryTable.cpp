#include "FactoryTable.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilterMBDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Audio/CQUELMContextObject.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterUlbrinGen.h"
#include "Audio/Modules/CModDelayModule.h"
#include "Audio/Modules/CModGainModule.h"
#include "Audio/Modules/CModHilbertMixModule.h"
#include "Audio/Modules/CModPhaseInvModule.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterPreset.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Core/CAttrDoubler.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimer.h"
#include "UI/CGlobalSettings.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace qor {

// One row per tag, in tag order. Tags whose objects are plain CObjects still get a class record
// of their own.
const CFactoryEntry qorFactoryTable[] = {
    QOR_FACTORY_CLASS("audio:audio-env", CAudioEnv),
    QOR_FACTORY_CLASS("audio:cctable", CAudioCCTable),
    QOR_FACTORY_CLASS("audio:cvt-bw", CAudioParamConverterBW),
    QOR_FACTORY_CLASS("audio:cvt-enum", CAudioParamConverterEnum),
    QOR_FACTORY_CLASS("audio:cvt-freq", CAudioParamConverterFreq),
    QOR_FACTORY_CLASS("audio:cvt-gain", CAudioParamConverterGain),
    QOR_FACTORY_CLASS("audio:cvt-percent", CAudioParamConverterPercent),
    QOR_FACTORY_CLASS("audio:cvt-preset", CAudioParamConverterPreset),
    QOR_FACTORY_CLASS("audio:cvt-real", CAudioParamConverterReal),
    QOR_FACTORY_CLASS("audio:cvt-text", CAudioParamConverterText),
    QOR_FACTORY_CLASS("audio:cvt-time", CAudioParamConverterTime),
    QOR_FACTORY_CLASS("audio:ext-param", CAudioExtParam),
    QOR_FACTORY_CLASS("audio:ext-param-list", CAudioExtParamList),
    QOR_FACTORY_CLASS("audio:fltgen-array", CAudioFilterGenArray),
    QOR_FACTORY_CLASS("audio:fltgen-array-item", CAudioFilterGenArrayItem),
    QOR_FACTORY_CLASS("audio:fltgen-firhilb", CAudioFilterFIRHilbGen),
    QOR_FACTORY_CLASS("audio:fltgen-magnus", CAudioFilterUlbrinGen),
    QOR_FACTORY_CLASS("audio:fltgen-rbj", CAudioFilterRBJGen),
    QOR_FACTORY_CLASS("audio:fltgen-serial", CAudioFilterSerialGen),
    QOR_FACTORY_CLASS("audio:fltgen-serial-item", CAudioFilterSerialGenItem),
    QOR_FACTORY_CLASS("audio:modDelay", CModDelayDef),
    QOR_FACTORY_CLASS("audio:modGain", CModGainDef),
    QOR_FACTORY_CLASS("audio:modHilbertMix", CModHilbertMixDef),
    QOR_FACTORY_CLASS("audio:modPhaseInv", CModPhaseInvDef),
    QOR_FACTORY_CLASS("audio:param", CAudioParamDef),
    QOR_FACTORY_CLASS("audio:param-alloc", CAudioParamAllocDef),
    QOR_FACTORY_CLASS("audio:param-collector", CAudioParamCollector),
    QOR_FACTORY_CLASS("audio:param-filter-mb", CAudioParamFilterMBDef),
    QOR_FACTORY_CLASS("audio:param-registry", CAudioParamRegistry),
    QOR_FACTORY_CLASS("audio:param-remap", CAudioParamRemapDef),
    QOR_FACTORY_CLASS("audio:param-scope", CAudioParamScopeDef),
    QOR_FACTORY_CLASS("audio:process-bypass-state", CAudioProcessBypassStateDef),
    QOR_FACTORY_CLASS("audio:process-def", CAudioProcessDef),
    QOR_FACTORY_CLASS("audio:process-link", CAudioProcessLinkDef),
    QOR_FACTORY_CLASS("audio:quelm-context", CQUELMContextObject),
    QOR_FACTORY_CLASS("audio:viz-collector", CAudioVizCollector),
    QOR_FACTORY_CLASS("core:attr-doubler", CAttrDoubler),
    QOR_FACTORY_CLASS("core:object", CObject),
    QOR_FACTORY_CLASS("core:shared-attribute", CSharedAttribute),
    QOR_FACTORY_CLASS("core:timer", CTimer),
    QOR_FACTORY_CLASS("ui:global-settings", CGlobalSettings),
    QOR_FACTORY_CLASS("ui:param-data", CObject),
    QOR_FACTORY_CLASS("ui:state-data", CObject),
    QOR_FACTORY_CLASS("ui:textview-p", CObject),
    QOR_FACTORY_ROW("ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers),
    QOR_FACTORY_CLASS("ui:view", CView),
    QOR_FACTORY_CLASS("ui:window-renderer", CWindowRenderer),
    QOR_FACTORY_CLASS("ui:window-shared-data", CWindowSharedData),
    QOR_FACTORY_END,
};

} // namespace qor
