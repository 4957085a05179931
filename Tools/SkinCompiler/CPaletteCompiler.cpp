/*
 * Builds a qor::CPalette from a list of names and a scheme that gives colours for some of them.
 * readNames expands the list; CScheme then collects the scheme's rules, colours and ramps, and
 * only its fill derives what was not given, so rules may stand below the colours they change. A
 * missing state is found by dropping state parts from the end of its name until a given colour
 * turns up, then mixing the dropped states in. store finally widens the few anchors of a colour to
 * a table of 256 shades.
 */
#include "CPaletteCompiler.h"

#include "CSkinText.h"
#include "SkinSerialise.h"

#include "Other/CPalette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace skinc {

namespace {

using Rgb = std::array<int, 3>;

// A colour fixed at one shade; shades between two anchors are interpolated in store.
struct Anchor {
    int shade;
    Rgb color;
};
using Anchors = std::vector<Anchor>;

// A colour as the scheme gives it. The anchors rise strictly in shade and there is at least one;
// parseAnchors sees to both.
struct ColorDef {
    Anchors anchors;
    double opacity = -1.0; // -1: not given
};

// The colours a ramp passes through, first to last. All stops have anchors at the same shades, so
// a step can be blended anchor by anchor.
struct RampDef {
    std::vector<Anchors> stops;
    int line = 0;
};

// Moves a colour towards target by the share amount: 0 leaves it alone, 1 gives the target.
struct Rule {
    Rgb target;
    double amount;
};

// What a palette must contain, whatever the scheme. Ramp steps are left out of colors because fill
// stores them under "name|step".
struct NameList {
    std::vector<std::string> colors;           // every colour name but the ramps' steps
    std::map<std::string, int> ramps;          // name -> steps
    std::map<std::string, std::string> baseOf; // colour name -> its base name
    // Ramps use this map too, under their own name.
    std::map<std::string, double> baseOpacity; // base -> opacity
};

// Reads the pairs at positions 1, 3 and 5 as red, green and blue: "#1A2B3C" gives 26, 43 and 60.
Rgb parseHex(const CSkinLine& line, const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        line.fail("'" + text + "' is no #rrggbb colour");
    Rgb out{};
    for (int c = 0; c < 3; ++c) {
        const std::string pair = text.substr(1 + 2 * size_t(c), 2);
        char* end = nullptr;
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end != 0)
            line.fail("'" + text + "' is no #rrggbb colour");
        out[size_t(c)] = int(value);
    }
    return out;
}

// Anchors from words [from, to); a lone colour gives black at 0 and the colour at 255.
Anchors parseAnchors(const CSkinLine& line, size_t from, size_t to)
{
    Anchors anchors;
    for (size_t i = from; i < to; ++i) {
        const std::string& word = line.words[i];
        const size_t colon = word.find(':');
        if (colon == std::string::npos) {
            // A colour without a shade is accepted only as the sole word; among several anchors
            // its place would be unknown.
            if (to - from != 1)
                line.fail("'" + word + "' needs a shade: write shade:#rrggbb");
            return {{0, {0, 0, 0}}, {255, parseHex(line, word)}};
        }
        const std::string shadeText = word.substr(0, colon);
        char* end = nullptr;
        const long shade = std::strtol(shadeText.c_str(), &end, 10);
        // The colon test catches an empty shade, which the end test lets through.
        if (*end != 0 || colon == 0 || shade < 0 || shade > 255)
            line.fail("'" + word + "' has no shade 0..255");
        // Equal shades are refused as well, since store divides by the distance between
        // neighbours.
        if (!anchors.empty() && shade <= anchors.back().shade)
            line.fail("anchors must rise in shade");
        anchors.push_back({int(shade), parseHex(line, word.substr(colon + 1))});
    }
    if (anchors.empty())
        line.fail("a colour needs at least one anchor");
    return anchors;
}

// Expands the list into full names. Each suffixes line crosses its own suffixes with its own base
// names, and a name produced twice is refused.
NameList readNames(const std::string& path)
{
    NameList names;
    std::set<std::string> seen;
    const auto add = [&](const CSkinLine& line, const std::string& name, const std::string& base) {
        if (!seen.insert(name).second)
            line.fail("'" + name + "' is listed twice");
        names.colors.push_back(name);
        names.baseOf[name] = base;
    };
    for (const CSkinLine& line : readSkinText(path)) {
        const std::string& keyword = line.word(0);
        if (keyword == "suffixes") {
            size_t colon = 1;
            // Looks for the word that ends the suffixes; the words behind it are base names.
            while (colon < line.words.size() && line.words[colon].back() != ':')
                ++colon;
            if (colon == line.words.size())
                line.fail("the suffixes end with ':'");
            // The word with the colon is included and loses the colon below. "suffixes Hover Down:
            // Button" lists Button, Button_Hover and Button_Down.
            std::vector<std::string> suffixes(line.words.begin() + 1, line.words.begin() + long(colon) + 1);
            suffixes.back().pop_back();
            // A colon standing alone as a word leaves an empty suffix, which is dropped.
            if (suffixes.back().empty())
                suffixes.pop_back();
            for (size_t i = colon + 1; i < line.words.size(); ++i) {
                const std::string& base = line.words[i];
                add(line, base, base);
                for (const std::string& suffix : suffixes)
                    add(line, base + "_" + suffix, base);
            }
        } else if (keyword == "ramp") {
            line.expectWords(3);
            const int steps = line.integer(2);
            if (steps < 1)
                line.fail("a ramp has at least one step");
            if (!names.ramps.emplace(line.word(1), steps).second)
                line.fail("ramp '" + line.word(1) + "' is listed twice");
            // Step names go into the same set, so a colour listed further down cannot take one of
            // them.
            for (int i = 0; i < steps; ++i)
                seen.insert(line.word(1) + "|" + std::to_string(i));
        } else if (keyword == "opacity") {
            line.expectWords(3);
            names.baseOpacity[line.word(1)] = line.real(2);
        } else {
            line.fail("unknown keyword '" + keyword + "'");
        }
    }
    return names;
}

// One parsed scheme. The constructor only collects and checks lines; fill does the deriving and
// can still refuse, when a listed name has nothing to start from.
class CScheme {
public:
    CScheme(const std::string& path, const std::string& scheme, const NameList& names) : m_names(names)
    {
        bool named = false;
        for (const CSkinLine& line : readSkinText(path)) {
            const std::string& keyword = line.word(0);
            if (keyword == "scheme") {
                line.expectWords(2);
                // The scheme's name stands both in the file name and in the file, so a file copied
                // without changing its name line is refused.
                if (line.word(1) != scheme)
                    line.fail("the file of scheme '" + scheme + "' names '" + line.word(1) + "'");
                named = true;
            } else if (keyword == "rule") {
                line.expectWords(5);
                if (line.word(2) != "mix")
                    line.fail("a rule mixes: rule <State> mix #rrggbb <amount>");
                // A second rule for the same state replaces the first.
                m_rules[line.word(1)] = Rule{parseHex(line, line.word(3)), line.real(4)};
            } else if (keyword == "color") {
                addColor(line);
            } else if (keyword == "ramp") {
                addRamp(line);
            } else {
                line.fail("unknown keyword '" + keyword + "'");
            }
        }
        if (!named)
            throw CSkinError(path + ": error: the file does not say 'scheme " + scheme + "'");
        m_path = path;
    }

    // Every listed colour and every ramp step into the palette.
    void fill(qor::CPalette& palette) const
    {
        for (const std::string& name : m_names.colors) {
            ColorDef def = resolveColor(name);
            // An opacity written in the scheme wins, including one inherited from the colour this
            // one was derived from; otherwise the name list decides.
            if (def.opacity < 0.0)
                def.opacity = defaultOpacity(name);
            store(palette, name, def);
        }
        for (const auto& [name, steps] : m_names.ramps) {
            const RampDef ramp = resolveRamp(name);
            const double opacity = defaultOpacity(name);
            // Steps are filed as "name|0" up to "name|<steps - 1>", and all share the opacity of
            // the ramp's name.
            for (int i = 0; i < steps; ++i)
                store(palette, name + "|" + std::to_string(i), ColorDef{stepAnchors(ramp, i, steps), opacity});
            palette.ramps.findOrInsert(qor::CString(name.c_str()))->value = steps;
        }
    }

private:
    // Takes the optional "opacity <value>" pair off the end first, so that parseAnchors sees
    // nothing but anchors.
    void addColor(const CSkinLine& line)
    {
        size_t end = line.words.size();
        double opacity = -1.0;
        if (end >= 4 && line.words[end - 2] == "opacity") {
            opacity = line.real(end - 1);
            end -= 2;
        }
        const std::string& name = line.word(1);
        // An unlisted name is refused, as it would never reach the palette.
        if (m_names.baseOf.count(name) == 0)
            line.fail("colour '" + name + "' is not in the name list");
        if (!m_colors.emplace(name, ColorDef{parseAnchors(line, 2, end), opacity}).second)
            line.fail("colour '" + name + "' is given twice");
    }

    void addRamp(const CSkinLine& line)
    {
        const std::string& name = line.word(1);
        if (m_names.ramps.count(name) == 0)
            line.fail("ramp '" + name + "' is not in the name list");
        RampDef ramp;
        ramp.line = line.number;
        size_t from = 2;
        // Runs one past the last word, so the end of the line closes the last stop just as "->"
        // closes the others. In "ramp Meter #000000 -> #FF0000" the stops are words 2 and 4.
        for (size_t i = 2; i <= line.words.size(); ++i) {
            if (i < line.words.size() && line.words[i] != "->")
                continue;
            ramp.stops.push_back(parseAnchors(line, from, i));
            from = i + 1;
        }
        // stepAnchors pairs the anchors of two stops by index, which only works when count and
        // shades agree.
        for (const Anchors& stop : ramp.stops) {
            if (stop.size() != ramp.stops[0].size())
                line.fail("every stop of a ramp has its anchors at the same shades");
            for (size_t a = 0; a < stop.size(); ++a)
                if (stop[a].shade != ramp.stops[0][a].shade)
                    line.fail("every stop of a ramp has its anchors at the same shades");
        }
        if (!m_ramps.emplace(name, ramp).second)
            line.fail("ramp '" + name + "' is given twice");
    }

    // The state parts of a suffix, longest rule names first; empty when it does not split.
    std::vector<std::string> splitParts(const std::string& suffix) const
    {
        std::vector<std::string> parts;
        size_t at = 0;
        while (at < suffix.size()) {
            // The longest match is final. With rules Hover, HoverOff and Down, "HoverOffDown"
            // splits into HoverOff and Down.
            std::string best;
            for (const auto& entry : m_rules)
                if (entry.first.size() > best.size() && suffix.compare(at, entry.first.size(), entry.first) == 0)
                    best = entry.first;
            if (best.empty())
                return {};
            parts.push_back(best);
            at += best.size();
        }
        return parts;
    }

    // Applies the states from index from onwards, in the order of the name. Each mix starts from
    // the rounded result of the one before, so the order matters.
    Anchors applyRules(Anchors anchors, const std::vector<std::string>& parts, size_t from) const
    {
        for (size_t p = from; p < parts.size(); ++p) {
            const Rule& rule = m_rules.at(parts[p]);
            for (Anchor& anchor : anchors)
                for (size_t c = 0; c < 3; ++c) {
                    // 100 moved towards 255 by 0.2 gives 131. The clamp below is needed because
                    // the amount is not limited when it is read.
                    const double moved = anchor.color[c] + (rule.target[c] - anchor.color[c]) * rule.amount;
                    anchor.color[c] = std::clamp(int(std::floor(moved + 0.5)), 0, 255);
                }
        }
        return anchors;
    }

    // The longest given name that `name` extends, and the state parts left to apply.
    template <class Map>
    const typename Map::mapped_type* findGiven(const Map& given, const std::string& name,
                                               std::vector<std::string>& parts, size_t& applied) const
    {
        // A name given outright is taken as it stands, with no states left to apply.
        if (auto it = given.find(name); it != given.end()) {
            parts.clear();
            applied = 0;
            return &it->second;
        }
        // The base ends at the first underscore; the rest must split completely into rule names.
        const size_t underscore = name.find('_');
        if (underscore == std::string::npos)
            return nullptr;
        const std::string base = name.substr(0, underscore);
        parts = splitParts(name.substr(underscore + 1));
        if (parts.empty())
            return nullptr;
        // Starts one part short, as the full name was tried above, and ends with the bare base.
        // "Button_HoverDown" tries Button_Hover, leaving Down to apply, then Button, leaving both.
        for (size_t keep = parts.size(); keep-- > 0;) {
            std::string candidate = base;
            if (keep > 0)
                candidate += "_";
            for (size_t p = 0; p < keep; ++p)
                candidate += parts[p];
            if (auto it = given.find(candidate); it != given.end()) {
                applied = keep;
                return &it->second;
            }
        }
        return nullptr;
    }

    // Keeps the given colour's opacity, or -1 if it has none, for fill to settle.
    ColorDef resolveColor(const std::string& name) const
    {
        std::vector<std::string> parts;
        size_t applied = 0;
        const ColorDef* given = findGiven(m_colors, name, parts, applied);
        if (given == nullptr)
            throw CSkinError(m_path + ": error: scheme misses colour '" + name + "' (nothing to derive it from)");
        return ColorDef{applyRules(given->anchors, parts, applied), given->opacity};
    }

    RampDef resolveRamp(const std::string& name) const
    {
        std::vector<std::string> parts;
        size_t applied = 0;
        const RampDef* given = findGiven(m_ramps, name, parts, applied);
        if (given == nullptr)
            throw CSkinError(m_path + ": error: scheme misses ramp '" + name + "' (nothing to derive it from)");
        RampDef out = *given;
        // Rules change colours but not shades, so the stops still match each other afterwards.
        for (Anchors& stop : out.stops)
            stop = applyRules(stop, parts, applied);
        return out;
    }

    // The anchors of one ramp step, blended between the two stops around it. With 3 stops and 5
    // steps, step 3 gives scaled 6, segment 1 and within 2 of 4: halfway from the second stop to
    // the third.
    static Anchors stepAnchors(const RampDef& ramp, int step, int steps)
    {
        // A single step takes the first stop; the formula below would divide by zero for it.
        if (ramp.stops.size() == 1 || steps == 1)
            return ramp.stops[0];
        // Position along the stops, exact in integers: step x (stops - 1) / (steps - 1).
        const int segments = int(ramp.stops.size()) - 1;
        const int scaled = step * segments;
        // Without the limit the last step would land past the last segment: step 4 of 5 gives 8 /
        // 4 = 2. Limited to 1 it has within = 4, which is exactly the last stop.
        const int segment = std::min(scaled / (steps - 1), segments - 1);
        const int within = scaled - segment * (steps - 1);
        const Anchors& a = ramp.stops[size_t(segment)];
        const Anchors& b = ramp.stops[size_t(segment) + 1];
        Anchors out = a;
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                out[i].color[c] =
                    (a[i].color[c] * (steps - 1 - within) + b[i].color[c] * within + (steps - 1) / 2) / (steps - 1);
        return out;
    }

    // Looks up the opacity of the base name for a colour and of the name itself for a ramp; names
    // without an entry are fully opaque.
    double defaultOpacity(const std::string& name) const
    {
        const auto base = m_names.baseOf.find(name);
        const std::string key = base != m_names.baseOf.end() ? base->second : name;
        const auto it = m_names.baseOpacity.find(key);
        return it != m_names.baseOpacity.end() ? it->second : 1.0;
    }

    // Writes the table as three runs of 256 bytes, red, green and blue, each indexed by shade.
    static void store(qor::CPalette& palette, const std::string& name, const ColorDef& def)
    {
        auto* color = new qor::CColor();
        color->opacity = def.opacity;
        uint8_t* table = color->makeOwnTable();
        for (int shade = 0; shade < 256; ++shade) {
            const Anchors& anchors = def.anchors;
            size_t upper = 0;
            // Finds the first anchor at or above the shade. Shades up to the first anchor take its
            // colour, and those beyond the last take the last one's.
            while (upper < anchors.size() && anchors[upper].shade < shade)
                ++upper;
            for (size_t c = 0; c < 3; ++c) {
                int value = 0;
                if (upper == 0) {
                    value = anchors.front().color[c];
                } else if (upper == anchors.size()) {
                    value = anchors.back().color[c];
                } else {
                    const Anchor& lo = anchors[upper - 1];
                    const Anchor& hi = anchors[upper];
                    const int span = hi.shade - lo.shade;
                    // Between black at 0 and 200 at 255, shade 128 gives (25600 + 127) / 255 =
                    // 100. span is at least 1 because anchors rise strictly.
                    value = (lo.color[c] * (hi.shade - shade) + hi.color[c] * (shade - lo.shade) + span / 2) / span;
                }
                table[c * 256 + size_t(shade)] = uint8_t(value);
            }
        }
        qor::CColor*& slot = palette.colors.findOrInsert(qor::CString(name.c_str()))->value;
        // The palette holds a raw pointer, so a colour already filed under this name is freed
        // before it is replaced. A newly inserted entry has to start out null for this.
        delete slot;
        slot = color;
    }

    // Only a reference: the name list has to outlive the scheme.
    const NameList& m_names;
    std::map<std::string, Rule> m_rules;
    std::map<std::string, ColorDef> m_colors;
    std::map<std::string, RampDef> m_ramps;
    std::string m_path;
};

} // namespace

// The names are read first because the scheme's lines are checked against them; a colour or ramp
// outside the list stops the compile.
std::vector<unsigned char> compilePalette(const std::string& folder, const std::string& scheme)
{
    const NameList names = readNames(folder + "/names.txt");
    const CScheme parsed(folder + "/" + scheme + ".txt", scheme, names);
    qor::CPalette palette;
    parsed.fill(palette);
    return serialise(palette);
}

} // namespace skinc
