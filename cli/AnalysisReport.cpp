/*
 * Gathers the analysis of the circuit in the boxes into one report and words that report as JSON.
 * Gathering runs the solver first when asked, then reads the inputs, analyses the circuit, samples
 * the exact response and compares the run with it. The wording works from the finished report
 * alone, so its inputs must already hold a sample count. A missing value is written as null under
 * its usual key, but eulerError is left out when no run was made.
 */
#include "cli/AnalysisReport.h"

#include "cli/JsonWriter.h"
#include "model/Transient.h"

namespace zorvek::cli {
namespace {

// k runs from 0 to 10, so the response is sampled from time 0 to ten analysis times, both ends
// included.
constexpr int kExactPoints = 11;

// The boxes a run reads, in its order: a run that meets a failing sample
// count stops there, before any element box is read.
AnalysisInputs readInRunOrder(const ParameterSource &boxes)
{
    try {
        AnalysisInputs inputs = readAnalysisInputs(boxes);
        // The read hands back a failing count as an empty outcome with its reason. Throwing it
        // here means that inputs returned from this function hold a count, which analysisJson
        // dereferences unchecked.
        if (!inputs.samples)
            throw Error(inputs.samples.reason);
        return inputs;
    } catch (const BoxError &error) {
        // An unreadable element box may have hidden a failing sample count. The count is worked
        // out again from the two time boxes just for what it throws, which then replaces the box's
        // error.
        if (error.box() != Box::Step && error.box() != Box::AnalysisTime)
            sampleCount(readStoredValue(boxes, Box::AnalysisTime), readStoredValue(boxes, Box::Step));
        throw;
    }
}

// Adds its keys to an object that the caller has opened and will close, so that an exact point can
// put its time beside them.
void writeState(JsonWriter &json, const CircuitState &state)
{
    json.key("IL6");
    json.number(state.IL6);
    json.key("IL7");
    json.number(state.IL7);
    json.key("UC2");
    json.number(state.UC2);
}

// Unlike writeState, opens and closes an object of its own under name.
void writeLargest(JsonWriter &json, const char *name, const LargestError &largest)
{
    json.key(name);
    json.beginObject();
    json.key("max");
    json.number(largest.max);
    json.key("at");
    json.number(largest.at);
    json.endObject();
}

} // namespace

AnalysisReport makeAnalysisReport(const ParameterSource &boxes, bool withRun)
{
    AnalysisReport report;
    // A run's own failures come first and in its order; reading again after
    // it cannot fail.
    SimulationState run;
    if (withRun)
        RunTransient(run, boxes);
    report.inputs = readInRunOrder(boxes);
    const CircuitParams &circuit = report.inputs.circuit;
    report.analysis = analyseCircuit(circuit, report.inputs.step);
    for (int k = 0; k < kExactPoints; ++k) {
        // The rounded time is both stored and evaluated, so the printed t is the one the state
        // belongs to. With an analysis time of 0.5 s the points are 0, 0.5, 1 and so on to 5 s.
        const auto time = static_cast<double>(static_cast<long double>(k) * report.inputs.analysisTime);
        report.exact.push_back({time, exactResponse(circuit, time)});
    }
    if (withRun)
        report.eulerError = compareWithExact(circuit, run);
    return report;
}

std::string analysisJson(const AnalysisReport &report)
{
    const CircuitAnalysis &analysis = report.analysis;
    JsonWriter json;
    json.beginObject();
    json.key("A");
    if (analysis.equation) {
        json.beginArray();
        for (const auto &row : analysis.equation->A) {
            json.beginArray();
            for (const double entry : row)
                json.number(entry);
            json.endArray();
        }
        json.endArray();
    } else {
        json.null();
    }
    json.key("b");
    if (analysis.equation) {
        json.beginArray();
        for (const double entry : analysis.equation->b)
            json.number(entry);
        json.endArray();
    } else {
        json.null();
    }
    json.key("eigenvalues");
    if (analysis.modes) {
        json.beginArray();
        for (const Mode &mode : *analysis.modes) {
            json.beginObject();
            json.key("re");
            json.number(mode.re);
            json.key("im");
            json.number(mode.im);
            json.endObject();
        }
        json.endArray();
    } else {
        json.null();
    }
    json.key("steadyState");
    if (analysis.steadyState) {
        json.beginObject();
        writeState(json, *analysis.steadyState);
        json.endObject();
    } else {
        json.null();
    }
    json.key("eulerStepLimit");
    if (analysis.eulerStepLimit)
        json.number(*analysis.eulerStepLimit);
    else
        json.null();
    json.key("step");
    json.number(analysis.step);
    json.key("stable");
    json.boolean(analysis.stable);
    json.key("samples");
    // Holds a value because readInRunOrder throws when the count failed.
    json.integer(*report.inputs.samples);
    json.key("exact");
    json.beginArray();
    for (const ExactPoint &point : report.exact) {
        json.beginObject();
        json.key("t");
        json.number(point.time);
        if (point.state) {
            writeState(json, *point.state);
        } else {
            // The keys stay, as null, so that each point has the same four.
            for (const char *name : {"IL6", "IL7", "UC2"}) {
                json.key(name);
                json.null();
            }
        }
        json.endObject();
    }
    json.endArray();
    // Two levels: the outer one says whether a run was asked for, the inner one whether its error
    // could be measured.
    if (report.eulerError) {
        json.key("eulerError");
        if (*report.eulerError) {
            const EulerErrors &errors = **report.eulerError;
            json.beginObject();
            writeLargest(json, "IL6", errors.IL6);
            writeLargest(json, "IL7", errors.IL7);
            writeLargest(json, "UC2", errors.UC2);
            json.endObject();
        } else {
            json.null();
        }
    }
    json.endObject();
    return json.text();
}

} // namespace zorvek::cli
