// CValueListAudio: the labels of the channel routing ("audio-routing-labels").
#include "CValueListAudio.h"

#include "CDynList.h"
#include "CParamGroupSelector.h"
#include "CUIParam.h"

#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/RoundHalfAway.h"

#include <map>
#include <set>
#include <vector>

namespace qor {

namespace {

// Channel 0 gives "A" and 25 gives "Z". The caller has to stay below kMaxChannels, since 26 would
// give "[", the character that opens a tag.
CString letterOf(int32_t channel)
{
    CString letter;
    letter.appendChar(65 + static_cast<unsigned>(channel));
    return letter;
}

} // namespace

// The parameters are first turned into lookup tables (muted, inputsOf, roles, sidechainOf), then
// one pass over the channels builds the texts. The two group modes just count in that pass and add
// their texts afterwards, one per group.
CErrorTrace* CValueListAudio::collectRoutingLabels(CStringArray& out)
{
    // A key without a parameter counts as zero elements, so the loops over it do not run.
    auto count = [this](int32_t key) {
        CUIParam* param = keyParam(key);
        return param != nullptr ? param->getElementCount(-1) : 0;
    };
    auto value = [this](int32_t key, int32_t element) {
        CUIParam* param = keyParam(key);
        return param != nullptr ? param->getStoredValues(element, -1).v[0] : 0.0;
    };
    const int32_t labelMode = routingLabelMode;
    // Internal channels are named by the letters A to Z.
    constexpr int32_t kMaxChannels = 26;

    // onParam gives null for an inactive entry, so without an active mute parameter no channel
    // counts as muted.
    std::set<int32_t> muted;
    if (onParam(keyChannelMute) != nullptr) {
        for (int32_t e = 0; e < count(keyChannelMute); ++e) {
            if (value(keyChannelMute, e) >= 0.5)
                muted.insert(e);
        }
    }
    const int32_t routed = count(keyInRouting);
    CAudioInterfaceClient* client = interfaceClient.get();
    std::vector<CString> names;
    // Without a client there are no names, hence no fed channels. An unnamed input becomes "?", so
    // the label of a fed channel is not empty further down.
    for (int32_t i = 0; client != nullptr && i < client->inputChannelCount; ++i) {
        CString t(text(keyInChannelNames, i));
        names.push_back(t.isEmpty() ? CString("?") : t);
    }
    // The stored routing value is one-based: values 1, 1, 2 give inputsOf[0] = {0, 1} and
    // inputsOf[1] = {2}, while 0 becomes -1 and leaves the input out. The double bound keeps the
    // entries valid as indexes into names.
    std::map<int32_t, std::vector<int32_t>> inputsOf;
    for (int32_t o = 0; o < static_cast<int32_t>(names.size()) && o < routed; ++o) {
        const int32_t c = roundHalfAwayToInt32(value(keyInRouting, o)) - 1;
        if (c >= 0)
            inputsOf[c].push_back(o);
    }
    auto fed = [&](int32_t channel) {
        auto it = inputsOf.find(channel);
        return it != inputsOf.end() && !it->second.empty();
    };
    auto joined = [&](int32_t channel) {
        CString t;
        auto it = inputsOf.find(channel);
        if (it == inputsOf.end())
            return t;
        for (size_t k = 0; k < it->second.size(); ++k) {
            if (k > 0)
                t.appendC("+");
            t.append(names[static_cast<size_t>(it->second[k])]);
        }
        return t;
    };
    // Pair numbers are one-based too, with 0 for no pair. An unfed channel is left out, so its
    // partner is later labelled as a single channel.
    std::map<int32_t, std::vector<int32_t>> pairs;
    if (onParam(keyMsPairs) != nullptr) {
        for (int32_t e = 0; e < count(keyMsPairs); ++e) {
            if (!fed(e))
                continue;
            const int32_t p = roundHalfAwayToInt32(value(keyMsPairs, e)) - 1;
            if (p >= 0)
                pairs[p].push_back(e);
        }
    }
    // Exactly two fed channels make a pair. The lower channel gets the pair index p, the other p +
    // 1000: channels 2 and 3 with value 1 give roles[2] = 0 and roles[3] = 1000. Telling them
    // apart below needs p to stay under 1000.
    std::map<int32_t, int32_t> roles;
    for (const auto& [p, members] : pairs) {
        if (members.size() != 2)
            continue;
        roles[members[0]] = p;
        roles[members[1]] = p + 1000;
    }
    // Unlike routing and pairs, this value is used as a zero-based channel. A channel that names
    // itself gets no sidechain source.
    std::map<int32_t, int32_t> sidechainOf;
    if (onParam(keySidechain) != nullptr) {
        for (int32_t e = 0; e < count(keySidechain); ++e) {
            if (!fed(e))
                continue;
            const int32_t s = roundHalfAwayToInt32(value(keySidechain, e));
            if (s >= 0 && s != e)
                sidechainOf[e] = s;
        }
    }
    const int32_t channels = count(keyGrouping);
    auto groupOf = [&](int32_t channel) { return roundHalfAwayToInt32(value(keyGrouping, channel)); };

    // The position of a text is its channel number here, so muted, unfed and filtered-out channels
    // add "-1" instead of being skipped.
    if (labelMode == routingActiveGroupPerChannel) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            int32_t g = -1;
            if (muted.count(ch) == 0 && (groupOf(ch) == currentGroup || isShowAllGroups) && fed(ch))
                g = groupOf(ch);
            out.add(CString::fromInt(g));
        }
        return nullptr;
    }
    std::map<int32_t, int32_t> labelledInGroup;
    for (int32_t ch = 0; ch < channels && ch < kMaxChannels; ++ch) {
        if (muted.count(ch) != 0)
            continue;
        const int32_t g = groupOf(ch);
        // The group modes enter the group before the label is known, so a group whose channels are
        // all unfed stays at count 0. emplace leaves an existing count alone.
        if (labelMode == routingActiveGroups || labelMode == routingActiveGroupsWithChannels)
            labelledInGroup.emplace(g, 0);
        else if (g != currentGroup && !isShowAllGroups)
            continue;
        CString label;
        bool several = false;
        auto role = roles.find(ch);
        if (role == roles.end()) {
            auto it = inputsOf.find(ch);
            for (size_t k = 0; it != inputsOf.end() && k < it->second.size(); ++k) {
                if (k > 0) {
                    label.appendC("+");
                    several = true;
                }
                const CString& name = names[static_cast<size_t>(it->second[k])];
                label.append(name);
                if (labelMode == routingActiveChannelNames)
                    out.add(name);
            }
        } else {
            // Both members show the same inputs and differ in the prefix, as in "m(L & R)" and
            // "s(L & R)".
            const int32_t r = role->second;
            const std::vector<int32_t>& members = pairs[r < 1000 ? r : r - 1000];
            label = CString(r < 1000 ? "m(" : "s(");
            label.append(joined(members[0]));
            label.appendC(" & ");
            label.append(joined(members[1]));
            label.appendC(")");
        }
        if (label.isEmpty())
            continue;
        if (labelMode == routingActiveChannels) {
            out.add(letterOf(ch));
        } else if (labelMode == routingActiveGroupsWithChannels) {
            ++labelledInGroup[g];
        } else if (labelMode == routingFull) {
            // The parentheses make the suffixes apply to the whole sum: channel 0 fed by L and R,
            // with a sidechain channel fed by Key, gives "(L+R):sc(Key)[SUP]A[/SUP]".
            if (several) {
                CString wrapped("(");
                wrapped.append(label);
                wrapped.appendC(")");
                label = wrapped;
            }
            auto sc = sidechainOf.find(ch);
            if (sc != sidechainOf.end() && fed(sc->second)) {
                label.appendC(":sc(");
                label.append(joined(sc->second));
                label.appendC(")");
            }
            label.appendC("[SUP]");
            label.append(letterOf(ch));
            label.appendC("[/SUP]");
            out.add(label);
        }
    }
    if (labelMode != routingActiveGroups && labelMode != routingActiveGroupsWithChannels)
        return nullptr;
    if (getAttrBool(CString("routing-label-disable-current")) &&
        (groupSelector.owner() == nullptr || groupSelector.resolve() == nullptr))
        bindGroupSelector();
    CStringArray colors;
    if (onParam(keyGroupColor) != nullptr) {
        CDynListObject* swatch = nullptr;
        if (CErrorTrace* chain = findObjectByAttr(swatch, CString("group-color-swatch"), true))
            return chain;
        swatch->getItems(0, colors, false);
    }
    // The map yields the groups in ascending order. Group index 1 named "Drums" with the colour
    // name "red" gives "red Drums;2", the number being one-based.
    for (const auto& [g, labelled] : labelledInGroup) {
        if (labelMode == routingActiveGroupsWithChannels && labelled == 0)
            continue;
        CString t(text(keyGroupNames, g));
        if (t.isEmpty())
            t = CString("?");
        if (!colors.isEmpty()) {
            CUIParam* colorParam = keyParam(keyGroupColor);
            const int32_t index = roundHalfAwayToInt32(colorParam->getStoredValues(0, g).v[0]);
            // An index beyond the swatch's names gives no colour.
            if (index >= 0 && index < colors.count()) {
                CString prefixed(colors[index]);
                prefixed.appendC(" ");
                prefixed.append(t);
                t = prefixed;
            }
        }
        t.appendC(";");
        t.append(CString::fromInt(g + 1));
        // The mark goes on last, so that it covers the colour, name and number together.
        if (g == currentGroup)
            t = markNotAvailable(t, false);
        out.add(t);
    }
    return nullptr;
}

} // namespace qor
