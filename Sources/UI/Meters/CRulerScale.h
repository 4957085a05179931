// CRulerScale: the value-to-position scale that every ruler owns, and the ticks it labels. The
// range min..max (from the ruler's min-max object; min may exceed max, a reversed range) is laid
// out between start (the coordinate of max, fraction 1) and end (the coordinate of min, fraction
// 0), along the ruler's axis in pixels; a waveform scale lays it out twice, mirrored about the
// middle. Level meters map their values through the scale of their "ruler-scale" ruler.
//
// rebuild recomputes the labelled ticks (absolute position and text, in the order added) and the
// hairlines per level (0 minor steps, 1 major steps, 2 the edges and zero; every hairline of a
// logarithmic scale is level 0). Labels print one double with labelFormat, which must hold exactly
// one floating conversion (otherwise "%.1f" serves); a logarithmic scale prints values above 999.9
// in thousands with the suffix "k"; "-0" reads "0". A titles list replaces printed values; with
// "is-labels-linear" its entries are spread evenly over the scale, and an entry closer than
// minStepSpacing to the last one labelled goes without a label (the labels then take the room
// between them, labelRoom).
//
// Guards: a scale whose min or max is not finite, or whose min and max are both 0, shows nothing;
// equal min and max, or start equal to end, show one tick at start labelled with max; a zero,
// non-finite or too fine step walks nothing at its level, and a walk ends where its step is lost in
// rounding; a logarithmic scale maps values of 0 or less, and any value of a range that does not
// lie above 0, to fraction 0.
//
// Threading: the editor's thread only. The mapping allocates nothing.
#pragma once

#include "Core/CMap.h"
#include "Core/CString.h"

#include <set>
#include <vector>

namespace qor {

class CUIParam;
class CValueList;

struct CRulerTick {
    double position = 0.0;
    CString label;
};

class CRulerScale {
public:
    struct CStep {
        double minorStep = 0.0;
        double majorStep = 0.0;
    };
    // Steps of the range (|max - min| / step) one walk may take at most; a finer step walks nothing.
    // Where rounding shortens the steps, a walk visits up to about twice as many candidates.
    static constexpr double kMaxWalkSteps = 100000.0;

    // Pixel offset of value from origin.
    double valueToPosition(double value, bool invert) const;
    // vertical: the ruler stands left or right of what it rules.
    void rebuild(bool vertical);
    // The label of one value; titles may be null.
    CString formatScaleLabel(double value, bool log, const CString& format, const CValueList* titles, double rangeMin,
                             double rangeMax) const;
    // The number a label reads: optional "-", digits, at most one "." or "," with digits; false for
    // any other text.
    static bool readLabelNumber(const CString& text, double& out);

    double start = 0.0;
    double end = 0.0;
    CMap<int, std::vector<double>> hairlines;
    bool labelsLinear = false;
    bool isLog = false;
    bool isWaveform = false;
    CString labelFormat = CString("%.1f");
    double labelSize = 0.0;
    // The room of one label along the axis, from the last rebuild: labelSize, or the spacing of the
    // labelled titles where titles are thinned to wider than that.
    double labelRoom = 0.0;
    std::vector<CRulerTick> ticks;
    int lineCount = 0;
    CUIParam* lineCountParam = nullptr; // not owned
    std::vector<CStep> stepping;
    double minStepSpacing = 0.0;
    double power = 1.0;
    double stepMinor = 0.0;
    double stepMajor = 0.0;
    const CValueList* titles = nullptr; // not owned; the ruler resolves it
    double min = 0.0;
    double max = 1.0;
    double visibleStart = 0.0;
    double visibleEnd = 0.0;
    double origin = 0.0;
    std::vector<double> labelValues;
    double span = 0.0;
    // The candidates the linear step walks of the last rebuild formed, beyond the range and the one
    // where a step is lost included: the work of the walks.
    int walkedCandidates = 0;

private:
    CString text(double value) const { return formatScaleLabel(value, isLog, labelFormat, titles, min, max); }
    void addHairline(int level, double position) { hairlines.findOrInsert(level)->value.push_back(position); }
    void appendTick(const CRulerTick& tick)
    {
        ticks.push_back(tick);
        m_tickPositions.add(tick.position);
    }
    void addEdgeTicks();
    void addStepTicks(bool major, bool vertical);
    void addLogStepTicks(bool major, bool vertical);
    // One candidate of a step walk; lastHairline and lastLabel carry over between candidates.
    void stepCandidate(double f, bool major, bool vertical, double& lastHairline, double& lastLabel);
    void addLineCountTicks(double first, double step, bool major);
    void mergeDuplicateLabels(int fixedCount);
    void addTitleTicks();

    // Positions kept sorted, to ask whether any lies closer than a distance to a point in
    // logarithmic time (a walk asks for every candidate, against every tick or major hairline).
    class CNearPositions {
    public:
        void clear() { m_sorted.clear(); }
        void add(double position);
        // Whether some position p has |p - at| < distance, exactly as that expression computes:
        // the computed |p - at| only grows with p above at and below it, so the two neighbours of
        // at decide.
        bool anyCloserThan(double at, double distance) const;

    private:
        std::multiset<double> m_sorted; // finite positions only: no other one is ever close enough
    };
    CNearPositions m_tickPositions;  // every tick's position while the walks run
    CNearPositions m_majorHairlines; // level-1 hairline positions + 1, for the minor walk
};

} // namespace qor
