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
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceBaseConnectorVST.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceClientConnectorVST.h"
#include "Audio/Modules/CModBypassModule.h"
#include "Audio/Modules/CModDelayModule.h"
#include "Audio/Modules/CModDenormModule.h"
#include "Audio/Modules/CModDualMono.h"
#include "Audio/Modules/CModFilterFIRModule.h"
#include "Audio/Modules/CModFilterIIRModule.h"
#include "Audio/Modules/CModForceMono.h"
#include "Audio/Modules/CModGainModule.h"
#include "Audio/Modules/CModHilbertMixModule.h"
#include "Audio/Modules/CModLatencyUniformerModule.h"
#include "Audio/Modules/CModMSModModule.h"
#include "Audio/Modules/CModMeterCorrModule.h"
#include "Audio/Modules/CModMeterCorrRemap.h"
#include "Audio/Modules/CModMeterModule.h"
#include "Audio/Modules/CModMono.h"
#include "Audio/Modules/CModNode.h"
#include "Audio/Modules/CModOutput.h"
#include "Audio/Modules/CModPhaseInvModule.h"
#include "Audio/Modules/CModSidechain.h"
#include "Audio/Modules/CModSidechainMute.h"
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
#include "UI/View/CColorSwatch.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/View/CStyle.h"
#include "UI/View/CView.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Presets/CURLOpener.h"
#include "UI/View/CViewColorSlot.h"
#include "UI/View/CViewCommand.h"
#include "UI/View/CViewState.h"
#include "UI/Window/CWindowCloser.h"
#include "UI/Window/CWindowOpener.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CParamBridgeAudio.h"
#include "UI/Parameters/CParamGroupController.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CSampleRateMonitor.h"
#include "UI/Parameters/CStateSwitch.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamController.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/CValueListAudio.h"
#include "UI/Meters/CLevelMeter.h"
#include "UI/Meters/CLevelMeterBase.h"
#include "UI/Meters/CLevelMeterListener.h"
#include "UI/Meters/CRuler.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Text/CTextView.h"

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
    QOR_FACTORY_CLASS("audio:interface-base", CAudioInterfaceBase),
    QOR_FACTORY_CLASS("audio:interface-base-connector-vst", CAudioInterfaceBaseConnectorVST),
    QOR_FACTORY_CLASS("audio:interface-client", CAudioInterfaceClient),
    QOR_FACTORY_CLASS("audio:interface-client-connector-vst", CAudioInterfaceClientConnectorVST),
    QOR_FACTORY_CLASS("audio:modBypass", CModBypassDef),
    QOR_FACTORY_CLASS("audio:modDelay", CModDelayDef),
    QOR_FACTORY_CLASS("audio:modDenorm", CModDenormDef),
    QOR_FACTORY_CLASS("audio:modDualMono", CModDualMonoDef),
    QOR_FACTORY_CLASS("audio:modFilterFIR", CModFilterFIRDef),
    QOR_FACTORY_CLASS("audio:modFilterIIR", CModFilterIIRDef),
    QOR_FACTORY_CLASS("audio:modForceMono", CModForceMonoDef),
    QOR_FACTORY_CLASS("audio:modGain", CModGainDef),
    QOR_FACTORY_CLASS("audio:modHilbertMix", CModHilbertMixDef),
    QOR_FACTORY_CLASS("audio:modLatencyUniformer", CModLatencyUniformerDef),
    QOR_FACTORY_CLASS("audio:modMSMod", CModMSModDef),
    QOR_FACTORY_CLASS("audio:modMeter", CModMeterDef),
    QOR_FACTORY_CLASS("audio:modMeterCorr", CModMeterCorrDef),
    QOR_FACTORY_CLASS("audio:modMeterCorrRemap", CModMeterCorrRemapDef),
    QOR_FACTORY_CLASS("audio:modMono", CModMonoDef),
    QOR_FACTORY_CLASS("audio:modNode", CModNodeDef),
    QOR_FACTORY_CLASS("audio:modOutput", CModOutputDef),
    QOR_FACTORY_CLASS("audio:modPhaseInv", CModPhaseInvDef),
    QOR_FACTORY_CLASS("audio:modSidechain", CModSidechainDef),
    QOR_FACTORY_CLASS("audio:modSidechainMute", CModSidechainMuteDef),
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
    QOR_FACTORY_CLASS("brushset", CBrushSetObject),
    QOR_FACTORY_CLASS("core:attr-doubler", CAttrDoubler),
    QOR_FACTORY_CLASS("core:object", CObject),
    QOR_FACTORY_CLASS("core:shared-attribute", CSharedAttribute),
    QOR_FACTORY_CLASS("core:timer", CTimer),
    QOR_FACTORY_CLASS("font", CFontObject),
    QOR_FACTORY_CLASS("imageset", CImageSetObject),
    QOR_FACTORY_CLASS("palette", CPaletteObject),
    QOR_FACTORY_CLASS("ui:color-swatch", CColorSwatch),
    QOR_FACTORY_ROW("ui:frame", &CFrame::create, &CView::registerHandlers),
    QOR_FACTORY_CLASS("ui:global-settings", CGlobalSettings),
    QOR_FACTORY_CLASS("ui:knob", CKnob),
    QOR_FACTORY_CLASS("ui:knob-labels", CKnobLabels),
    QOR_FACTORY_CLASS("ui:level-meter", CLevelMeter),
    QOR_FACTORY_CLASS("ui:level-meter-base", CLevelMeterBase),
    QOR_FACTORY_CLASS("ui:level-meter-listener", CLevelMeterListener),
    QOR_FACTORY_CLASS("ui:min-max", CMinMax),
    QOR_FACTORY_ROW("ui:overlay-global-light", &CGlobalTexture::create, &CView::registerHandlers),
    QOR_FACTORY_ROW("ui:overlay-gradient", &CGradient::create, &CView::registerHandlers),
    QOR_FACTORY_CLASS("ui:param-bridge", CParamBridgeAudio),
    QOR_FACTORY_CLASS("ui:param-data", CObject),
    QOR_FACTORY_CLASS("ui:param-group-controller", CParamGroupController),
    QOR_FACTORY_CLASS("ui:param-group-selector", CParamGroupSelector),
    QOR_FACTORY_ROW("ui:picture", &CPicture::create, &CView::registerHandlers),
    QOR_FACTORY_CLASS("ui:readout", CReadOut),
    QOR_FACTORY_CLASS("ui:ruler", CRuler),
    QOR_FACTORY_CLASS("ui:sample-rate-monitor", CSampleRateMonitor),
    QOR_FACTORY_CLASS("ui:scroller-bar", CScrollerBar),
    QOR_FACTORY_ROW("ui:shadow", &CFrame::create, &CView::registerHandlers),
    QOR_FACTORY_CLASS("ui:state-data", CObject),
    QOR_FACTORY_CLASS("ui:state-switch", CStateSwitch),
    QOR_FACTORY_CLASS("ui:style", CStyle),
    QOR_FACTORY_CLASS("ui:textview", CTextView),
    QOR_FACTORY_CLASS("ui:textview-p", CObject),
    QOR_FACTORY_ROW("ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers),
    QOR_FACTORY_CLASS("ui:ui-param", CUIParam),
    QOR_FACTORY_CLASS("ui:ui-param-controller", CUIParamController),
    QOR_FACTORY_CLASS("ui:url-opener", CURLOpener),
    QOR_FACTORY_CLASS("ui:value-list", CValueListAudio),
    QOR_FACTORY_CLASS("ui:value-list-manual", CValueList),
    QOR_FACTORY_CLASS("ui:view", CView),
    QOR_FACTORY_ROW("ui:view-color-slot", &CViewColorSlot::create, &CObject::registerHandlers),
    QOR_FACTORY_ROW("ui:view-command", &CViewCommand::create, &CObject::registerHandlers),
    QOR_FACTORY_ROW("ui:view-state", &CViewState::create, &CObject::registerHandlers),
    QOR_FACTORY_ROW("ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers),
    QOR_FACTORY_CLASS("ui:win-error-message", CWinErrorMessage),
    QOR_FACTORY_CLASS("ui:window-closer", CWindowCloser),
    QOR_FACTORY_CLASS("ui:window-drag", CWinDrag),
    QOR_FACTORY_CLASS("ui:window-opener", CWindowOpener),
    QOR_FACTORY_CLASS("ui:window-renderer", CWindowRenderer),
    QOR_FACTORY_CLASS("ui:window-shared-data", CWindowSharedData),
    QOR_FACTORY_END,
};

} // namespace qor
