/*
 * Splits the input ports into frequency bands by wiring filter processes and one module per band,
 * then runs all of them from a flat list. init only resolves definitions, names and parameters;
 * the wiring is done by rebuild, which first fits the existing bands to the current ports, then
 * changes the number of bands, then refills children. process walks children in order, so that
 * list has to place a producer before its consumers. The bands own the processes and children
 * merely borrows them, so a change to the bands must be followed by rebuildChildren before the
 * next run.
 */
#include "CAudioProcessMB.h"

#include "CAudioProcessDefBase.h"

#include "Audio/CAudioParamChangeRecord.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>

namespace qor {

namespace {

const CString kPreAttr(CString::ConstantTag{}, "multiband-pre");
const CString kLowPassAttr(CString::ConstantTag{}, "multiband-lp");
const CString kHighPassAttr(CString::ConstantTag{}, "multiband-hp");

CString suffixed(const CString& name, const char* suffix)
{
    CString out(name);
    out.append(CString(suffix));
    return out;
}

// The definition an attribute names as a path relative to the definition, or null.
CAudioProcessDefBase* optionalDef(CAudioProcessDefBase* definition, const CString& attr)
{
    // An absent attribute, an unknown path and an object of another class all end as null here, so
    // init treats a wrong optional filter like one that was not given.
    const CString& path = definition->getAttr(attr);
    if (path.isEmpty())
        return nullptr;
    return dynamic_cast<CAudioProcessDefBase*>(definition->findObjectByPath(path));
}

// The pointer is taken by reference so that the caller's variable is null afterwards. Outputs are
// disconnected before the delete because the processes fed by this one may live on.
void dropProcess(CAudioProcessBase*& process)
{
    if (process == nullptr)
        return;
    process->disconnectOutputs();
    delete process;
    process = nullptr;
}

} // namespace

// --- bands ------------------------------------------------------------------------------------------

CAudioProcessMBBand::~CAudioProcessMBBand()
{
    delete module;
    // The chain records are copied freely by addBandChain and removeBandChain, so they have no
    // destructor of their own; their processes are deleted here, by the band.
    for (int i = chains.count() - 1; i >= 0; --i)
        delete chains[i].highPass;
    for (int i = chains.count() - 1; i >= 0; --i)
        delete chains[i].lowPass;
    for (int i = chains.count() - 1; i >= 0; --i)
        delete chains[i].pre;
}

// The result points into the chains array and is good only until a chain is added or removed.
CAudioProcessMBChain* CAudioProcessMBBand::chainOf(int32_t port)
{
    for (CAudioProcessMBChain& chain : chains) {
        if (chain.port == port)
            return &chain;
    }
    return nullptr;
}

// --- the process ------------------------------------------------------------------------------------

CAudioProcessMB::CAudioProcessMB()
{
    isLeaf = 0;
}

CAudioProcessMB::~CAudioProcessMB()
{
    // The processes die with their bands; children is just emptied, since deleting its entries
    // would free them twice.
    bands.clear();
    children.setCount(0);
}

CErrorTrace* CAudioProcessMB::init()
{
    if (definition->multibandFreqParam.isEmpty())
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute "
                           "defined.");
    if (definition->multibandCountParam.isEmpty())
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute "
                           "defined.");
    bindParamCopy(CAudioProcessDefBase::resolveName(definition->multibandFreqParam, name), &freqCopy, false, false);
    bindParamCopy(CAudioProcessDefBase::resolveName(definition->multibandCountParam, name), &countCopy, false, false);
    children.setCount(0);
    preDef = optionalDef(definition, kPreAttr);
    // Unlike the other two filters, the low-pass has to resolve: each chain that is not direct is
    // built from lpDef without a null check.
    if (CErrorTrace* chain = definition->findObjectByAttr(lpDef, kLowPassAttr, true))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    hpDef = optionalDef(definition, kHighPassAttr);
    // The names are shared by all bands: a process named "eq" gives "eq.lp" for each low-pass, and
    // the band number passed to makeInner tells them apart.
    lpName = suffixed(name, ".lp");
    hpName = suffixed(name, ".hp");
    preName = suffixed(name, ".pre");
    moduleName = suffixed(name, ".mod");
    return nullptr;
}

// Example at a sample rate of 48000 with a wanted count of 4 and frequencies 200, 2000 and 30000:
// the first two raise the count to 2 and 3, the third is not below 24000 and ends the loop, so the
// result is 3. A wanted count of 2 stops after the first frequency. A wanted count of 0 or less
// still gives 1.
int32_t CAudioProcessMB::computeBandCount() const
{
    const int32_t group = definition->isGroup0 ? 0 : groupIndex;
    const double* count = countCopy.storage.readElement(group, 0);
    const int32_t wanted = roundHalfAwayToInt32(count != nullptr ? *count : 1.0);

    const CAudioParamStorage& freqs = freqCopy.storage;
    const double* values = nullptr;
    int32_t frequencies = 0;
    // A group with values of its own uses them; otherwise the shared row stands in. An undefined
    // storage leaves frequencies at 0 and therefore a single band.
    if (freqs.isDefined() && freqs.elementCount(group) > 0) {
        values = freqs.row(group);
        frequencies = freqs.elementCount(group);
    } else if (freqs.isDefined()) {
        values = freqs.sharedRow();
        frequencies = freqs.sharedElementCount();
    }
    // Only the first value of each element is read. The lower bound of 1 keeps the loop moving
    // through the row if the element size is 0.
    const int32_t stride = std::max(1, freqs.format().elementSize);
    const double nyquist = 0.5 * sampleRate;
    const int32_t limit = std::min(wanted, kMaxBands);
    int32_t bandCount = 1;
    double previous = 0.0;
    for (int32_t i = 0; i < frequencies && i + 1 < limit; ++i) {
        const double frequency = values[static_cast<int64_t>(i) * stride];
        // Both tests are written negated so that a NaN also ends the loop. Since previous starts
        // at 0, a negative first frequency fails the second test.
        if (!(frequency < nyquist) || !(frequency >= previous))
            break;
        previous = frequency;
        bandCount = i + 2;
    }
    return bandCount;
}

void CAudioProcessMB::rebuild()
{
    bool changed = false;
    consumeDueChanges(dueTime, [&](CAudioParamChangeRecord* record) {
        for (CAudioParamCopy* copy : {&freqCopy, &countCopy}) {
            if (record->param != copy->param)
                continue;
            copy->storage.apply(record->change);
            changed = true;
        }
    });
    if (!changed && !relinked)
        return;

    const int32_t bandCount = computeBandCount();
    m_ports.setCount(0);
    for (int i = 0; i < ports.count(); ++i)
        m_ports.append(ports.at(i)->id);
    std::sort(m_ports.begin(), m_ports.end());
    // Removal goes downwards because removeBandChain looks up the high-pass below to disconnect
    // from it; if the lower chain went first, the lookup would give null and the code would take
    // the input port branch. Addition goes upwards for the same lookup in addBandChain. Here
    // isLast is still the role under the old band count.
    for (int b = bands.count() - 1; b >= 0; --b)
        syncBandPorts(bands.at(b), b == bands.count() - 1, m_ports, true);
    for (int b = 0; b < bands.count(); ++b)
        syncBandPorts(bands.at(b), b == bands.count() - 1, m_ports, false);
    // By now the existing bands match m_ports, and bands added here take their ports from the same
    // list, so all bands end with the same set of ports.
    setBandCount(bandCount);
    rebuildChildren();
}

void CAudioProcessMB::syncBandPorts(CAudioProcessMBBand* band, bool isLast, const CInlineArray<int32_t, 4>& wanted,
                                    bool removeOnly)
{
    // Walks from the end because removeBandChain takes the entry out of the array being walked.
    for (int i = band->chains.count() - 1; i >= 0; --i) {
        const int32_t port = band->chains[i].port;
        if (std::find(wanted.begin(), wanted.end(), port) == wanted.end())
            removeBandChain(band, port);
    }
    if (removeOnly)
        return;
    for (int32_t port : wanted) {
        if (band->chainOf(port) == nullptr)
            addBandChain(band, port, isLast);
    }
}

// An error is logged and its chain deleted here; the caller gets the pointer as createProcess left
// it, which is why the wiring code tests modules and filters for null.
CAudioProcessBase* CAudioProcessMB::makeInner(CAudioProcessDefBase* def, const CString& innerName, int32_t band)
{
    CAudioProcessBase* process = nullptr;
    if (CErrorTrace* chain =
            def->createProcess(process, innerName, services, clock, groupIndex, band, true, groupScoped != 0, true)) {
        logErrors(chain);
        delete chain;
    }
    return process;
}

// Finds the lower band through index, so a band must already sit in bands at that position when
// its chains are added, and still sit there when they are removed.
CAudioProcessBase* CAudioProcessMB::highPassBelow(const CAudioProcessMBBand* band, int32_t port)
{
    if (band->index == 0 || band->index > bands.count())
        return nullptr;
    CAudioProcessMBChain* below = bands.at(band->index - 1)->chainOf(port);
    return below != nullptr ? below->highPass : nullptr;
}

void CAudioProcessMB::addBandChain(CAudioProcessMBBand* band, int32_t port, bool isLast)
{
    CAudioProcessMBChain chain;
    chain.port = port;
    CAudioProcessBase* module = band->module;
    const bool cascade = hpDef != nullptr;
    // With three bands in a cascade, bands 0 and 1 filter and band 2 is direct. Without a
    // high-pass definition all three filter, and only a single band is direct.
    chain.direct = isLast && (band->index == 0 || cascade);
    if (chain.direct) {
        CAudioProcessBase* source = band->index == 0 ? nullptr : highPassBelow(band, port);
        if (band->index == 0 && module != nullptr)
            connectPort(port, module, port);
        else if (source != nullptr && module != nullptr)
            source->connectTo(module, port, 0);
    } else {
        chain.lowPass = makeInner(lpDef, lpName, band->index);
        if (cascade) {
            chain.highPass = makeInner(hpDef, hpName, band->index);
            if (preDef != nullptr)
                chain.pre = makeInner(preDef, preName, band->index);
        }
        CAudioProcessBase* below = cascade ? highPassBelow(band, port) : nullptr;
        for (CAudioProcessBase* filter : {chain.lowPass, chain.highPass}) {
            if (filter == nullptr)
                continue;
            // In a cascade, a band above 0 whose lower high-pass could not be made stays unfed;
            // connecting it to the input port would give it the unsplit signal.
            if (below != nullptr)
                below->connectTo(filter, 0, 0);
            else if (band->index == 0 || !cascade)
                connectPort(port, filter, 0);
        }
        // The signal runs from low-pass to pre to module; when there is no pre process, the
        // low-pass feeds the module itself.
        CAudioProcessBase* last = chain.lowPass;
        if (chain.pre != nullptr && last != nullptr) {
            last->connectTo(chain.pre, 0, 0);
            last = chain.pre;
        }
        if (last != nullptr && module != nullptr)
            last->connectTo(module, port, 0);
    }
    int at = 0;
    while (at < band->chains.count() && band->chains[at].port < port)
        ++at;
    // The append only grows the array; the entries behind the insertion point then move up by one.
    // Adding port 2 to ports 0 and 3 gives 0, 3, 2, then 0, 3, 3, then 0, 2, 3.
    band->chains.append(chain);
    for (int i = band->chains.count() - 1; i > at; --i)
        band->chains[i] = band->chains[i - 1];
    band->chains[at] = chain;
}

void CAudioProcessMB::removeBandChain(CAudioProcessMBBand* band, int32_t port)
{
    int at = 0;
    while (at < band->chains.count() && band->chains[at].port != port)
        ++at;
    if (at == band->chains.count())
        return;
    // This is a copy: dropProcess nulls the pointers in it, while the record in the array keeps
    // its old ones until removeAt below.
    CAudioProcessMBChain chain = band->chains[at];
    CAudioProcessBase* module = band->module;
    CAudioProcessBase* below = highPassBelow(band, port);
    if (chain.direct) {
        if (band->index == 0 && module != nullptr)
            disconnectPort(port, module, port);
        else if (below != nullptr && module != nullptr)
            below->disconnectFrom(module, port, 0);
    } else {
        for (CAudioProcessBase* filter : {chain.lowPass, chain.highPass}) {
            if (filter == nullptr)
                continue;
            if (below != nullptr)
                below->disconnectFrom(filter, 0, 0);
            else
                disconnectPort(port, filter, 0);
        }
        CAudioProcessBase* last = chain.lowPass;
        if (chain.pre != nullptr && last != nullptr) {
            last->disconnectFrom(chain.pre, 0, 0);
            last = chain.pre;
        }
        if (last != nullptr && module != nullptr)
            last->disconnectFrom(module, port, 0);
        dropProcess(chain.pre);
        dropProcess(chain.highPass);
        dropProcess(chain.lowPass);
    }
    band->chains.removeAt(at);
}

// Only undoes the wiring. The band stays in bands, and the caller removes it afterwards, which
// deletes the module.
void CAudioProcessMB::retireBand(CAudioProcessMBBand* band, bool isLast)
{
    (void)isLast;
    for (int i = band->chains.count() - 1; i >= 0; --i)
        removeBandChain(band, band->chains[i].port);
    if (band->module == nullptr)
        return;
    removeOutputDelegate(band->module);
    band->module->disconnectOutputs();
}

void CAudioProcessMB::appendBand(bool isLast)
{
    // The band is adopted before its chains are made, because its index and the lookup of the
    // high-pass below depend on its place in bands.
    auto* band = bands.adopt(new CAudioProcessMBBand());
    band->index = bands.count() - 1;
    band->module = makeInner(definition, moduleName, band->index);
    syncBandPorts(band, isLast, m_ports, false);
    if (band->module != nullptr)
        addOutputDelegate(band->module);
}

void CAudioProcessMB::setBandCount(int32_t count)
{
    const int32_t current = bands.count();
    if (count == current)
        return;
    const bool cascade = hpDef != nullptr;
    if (count < current) {
        // Cascade from 4 to 2 bands: first is 1, so bands 3, 2 and 1 go and a new band 1 is made
        // as the unfiltered last one. In parallel from 4 to 2, first is 2 and bands 0 and 1 stay
        // untouched. Going to 1 drops everything, because a single band takes its input without a
        // filter.
        const int32_t first = (cascade || count <= 1) ? count - 1 : count;
        for (int32_t b = current - 1; b >= first; --b)
            retireBand(bands.at(b), b == current - 1);
        while (bands.count() > first)
            bands.removeAt(bands.count() - 1);
        if (cascade || count == 1)
            appendBand(true);
        return;
    }
    // The old last band of a cascade and a single band are direct, and need filters once bands
    // follow them. Growing a cascade from 2 to 4 therefore replaces band 1 and then adds 2 and 3;
    // a parallel set of 2 simply gains two bands.
    if (current == 1 || (cascade && current > 0)) {
        retireBand(bands.at(current - 1), true);
        bands.removeAt(current - 1);
    }
    while (bands.count() < count)
        appendBand(bands.count() == count - 1);
}

void CAudioProcessMB::rebuildChildren()
{
    // Within a band the pre processes follow the low-passes that feed them and the module comes
    // after both; the high-passes run before the next band, which reads them.
    children.setCount(0);
    for (int b = 0; b < bands.count(); ++b) {
        CAudioProcessMBBand* band = bands.at(b);
        for (const CAudioProcessMBChain& chain : band->chains) {
            if (chain.lowPass != nullptr)
                children.append(chain.lowPass);
        }
        for (const CAudioProcessMBChain& chain : band->chains) {
            if (chain.pre != nullptr)
                children.append(chain.pre);
        }
        for (const CAudioProcessMBChain& chain : band->chains) {
            if (chain.highPass != nullptr)
                children.append(chain.highPass);
        }
        if (band->module != nullptr)
            children.append(band->module);
    }
}

void CAudioProcessMB::process()
{
    while (beginSubBlock()) {
        advanceClock();
        // The end of the sub-block hands the input blocks to the chains, so it comes before the
        // children run. Its result is kept until afterwards, so that the last sub-block is still
        // processed.
        const bool drained = endSubBlock();
        for (void* entry : children)
            static_cast<CAudioProcessBase*>(entry)->process();
        if (drained)
            return;
    }
}

void CAudioProcessMB::flush()
{
    CAudioProcessBase::flush();
    for (void* entry : children)
        static_cast<CAudioProcessBase*>(entry)->flush();
}

void CAudioProcessMB::disconnectOutputs()
{
    for (void* entry : children)
        static_cast<CAudioProcessBase*>(entry)->disconnectOutputs();
    CAudioProcessBase::disconnectOutputs();
}

} // namespace qor
