// CAudioProcessDefBase: making a process of a definition (createProcess).
#include "CAudioProcessDefBase.h"

#include "CAudioProcessBase.h"
#include "CAudioProcessMB.h"
#include "CAudioProcessStack.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Core/CErrorTrace.h"

namespace qor {

CErrorTrace* CAudioProcessDefBase::createProcess(CAudioProcessBase*& slot, const CString& name,
                                                 const CAudioProcessServices* services, double startTime,
                                                 int32_t groupIndex, int32_t stackIndex, bool noStacking,
                                                 bool groupScoped, bool noMultiband)
{
    CAudioProcessBase* process = nullptr;
    // With both flags set in the definition, the arguments peel off the layers: a plain call makes
    // the multi-band process, noMultiband alone makes the stack, and both arguments together reach
    // newProcess().
    if (isMultiband && !noMultiband)
        process = new CAudioProcessMB();
    else if (isStacked && !noStacking)
        process = new CAudioProcessStack();
    else
        process = newProcess();

    CAudioProcessSetup setup;
    setup.name = name;
    setup.definition = this;
    setup.services = services;
    setup.groupIndex = groupIndex;
    setup.stackIndex = stackIndex;
    setup.groupScoped = groupScoped;
    setup.isInnerProcess = noStacking;
    setup.startTime = startTime;
    process->configure(setup);

    // Skipped for inner processes, so one definition's remappings, declared parameters and filters
    // are set up once by the outermost process and not again for each band or stack element.
    if (!noStacking && !noMultiband) {
        CAudioParamCollector* collector = services->collector;
        for (int i = 0; i < remapDefs.count(); ++i) {
            const auto* remapDef = remapDefs.getAs<CAudioParamRemapDef>(i);
            for (int k = 0; k < remapDef->remaps.count(); ++k) {
                const CAudioParamRemapDef::CRemap& pair = remapDef->remaps[k];
                const CString original = resolveName(pair.origName, name);
                process->paramRemaps.add(original);
                collector->addRemap(original, resolveName(pair.newName, name));
            }
        }
        // Must follow the remapping loop: defineParams leaves out names the collector remaps, and
        // would otherwise define them under their original names.
        defineParams(name, collector, startTime);
        for (int i = 0; i < filterDefs.count(); ++i) {
            if (CErrorTrace* chain = process->createParamFilter(filterDefs.getAs<CAudioParamFilterDef>(i))) {
                // The slot has not taken the new process over yet, so it has to be deleted here.
                delete process;
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            }
        }
    }
    process->bindParams();
    delete slot;
    // The slot takes ownership before init runs, so after an init failure the caller has to remove
    // the process, as CAudioProcess::acquire does.
    slot = process;
    if (CErrorTrace* chain = process->init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (process->useTimeShift)
        process->applyDueChanges(process->clock + process->samplePeriod);
    return nullptr;
}

} // namespace qor
