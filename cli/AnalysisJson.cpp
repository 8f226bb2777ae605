/*
 * Turns the results of a circuit's analysis, its measurements and its step study into JSON text,
 * one exported function for each. Each exported function makes its own JsonWriter, opens the root
 * object, lets the helpers fill it and takes the text once that object is closed. The helpers
 * share that writer and depend on what is open in it: some write a whole value after a key the
 * caller has written, others add keyed members to an object the caller has opened. Most results
 * that could not be obtained stay in the output as null under their usual key, so a reader finds
 * the same members either way.
 */
#include "cli/AnalysisJson.h"

#include "cli/JsonWriter.h"

#include <optional>

namespace zorvek::cli {
namespace {

// Writes exactly one value in both cases, so a key written just before it is never left without
// one.
void writeNumberOrNull(JsonWriter &json, const std::optional<double> &value)
{
    if (value)
        json.number(*value);
    else
        json.null();
}

// The three state variables' members of three, by their names.
template <typename Three, typename Write>
void writeSignals(JsonWriter &json, const Three &three, Write write)
{
    // The order of kSignals fixes the order of the members. The caller must have an object open,
    // and write must emit exactly one value, since the key is already out when it is called.
    for (const SignalInfo &signal : kSignals) {
        json.key(signal.name);
        write(signalOf(three, signal.signal));
    }
}

// Adds two members to the object the caller has open. Both come from the same outcome, so A and b
// are either both arrays or both null.
void writeEquation(JsonWriter &json, const Outcome<StateEquation> &equation)
{
    json.key("A");
    if (equation) {
        json.array([&] {
            // Row by row: the entry in row 0, column 2 of A is read back as A[0][2].
            for (const auto &row : equation->A)
                json.array([&] {
                    for (const double entry : row)
                        json.number(entry);
                });
        });
    } else {
        json.null();
    }
    json.key("b");
    if (equation) {
        json.array([&] {
            for (const double entry : equation->b)
                json.number(entry);
        });
    } else {
        json.null();
    }
}

void writeModes(JsonWriter &json, const Outcome<std::vector<Mode>> &modes)
{
    json.key("eigenvalues");
    if (!modes) {
        json.null();
        // Without this return the loop below would dereference an outcome that holds no modes.
        return;
    }
    json.array([&] {
        for (const Mode &mode : *modes)
            json.object([&] {
                json.key("re");
                json.number(mode.re);
                json.key("im");
                json.number(mode.im);
                json.key("timeConstant");
                // The three quantities are optional one by one, so a mode can have a time constant
                // and still show null for its frequencies.
                writeNumberOrNull(json, mode.timeConstant);
                json.key("dampedFrequency");
                writeNumberOrNull(json, mode.dampedFrequency);
                json.key("dampedFrequencyHz");
                writeNumberOrNull(json, mode.dampedFrequencyHz);
            });
    });
}

void writeExact(JsonWriter &json, const std::vector<ExactPoint> &exact)
{
    json.key("exact");
    json.array([&] {
        for (const ExactPoint &point : exact)
            json.object([&] {
                json.key("t");
                json.number(point.time);
                for (const SignalInfo &signal : kSignals) {
                    json.key(signal.name);
                    // A point without a state keeps its time and gives null for each signal, so
                    // the array has one entry per requested point. The value is wrapped in an
                    // optional because both branches of the conditional must agree on a type that
                    // can be empty.
                    writeNumberOrNull(json, point.state ? std::optional(signalOf(*point.state, signal.signal))
                                                        : std::nullopt);
                }
            });
    });
}

void writeErrors(JsonWriter &json, const Outcome<EulerErrors> &errors)
{
    json.key("eulerError");
    if (!errors) {
        json.null();
        return;
    }
    json.object([&] {
        writeSignals(json, *errors, [&](const LargestError &largest) {
            json.object([&] {
                json.key("max");
                json.number(largest.max);
                json.key("at");
                json.number(largest.at);
            });
        });
    });
}

void writeStudyRun(JsonWriter &json, const StudyRun &run)
{
    json.object([&] {
        json.key("step");
        json.number(run.step);
        json.key("samples");
        json.integer(run.samples);
        json.key("stable");
        json.boolean(run.stable);
        // The errors are present or absent as a set: null stands for the whole object, not for
        // single signals.
        json.key("maxError");
        if (run.maxError)
            json.object([&] { writeSignals(json, *run.maxError, [&](double error) { json.number(error); }); });
        else
            json.null();
        json.key("diverged");
        json.boolean(run.diverged);
    });
}

void writeMethodStudy(JsonWriter &json, const MethodStudy &method)
{
    json.object([&] {
        json.key("name");
        json.string(methodInfo(method.method).name);
        json.key("stepLimit");
        writeNumberOrNull(json, method.limit.step);
        // Written beside the limit because a null stepLimit does not by itself say whether the
        // method is unbounded.
        json.key("unbounded");
        json.boolean(method.limit.unbounded);
        json.key("runs");
        json.array([&] {
            for (const StudyRun &run : method.runs)
                writeStudyRun(json, run);
        });
        json.key("order");
        json.object([&] {
            writeSignals(json, method.order,
                         [&](const std::optional<double> &order) { writeNumberOrNull(json, order); });
        });
        // Which runs each order comes from, or why there is none.
        json.key("orderFit");
        json.object([&] {
            for (const SignalInfo &info : kSignals) {
                // The fits are indexed by the signal's enumerator, not by its place in kSignals,
                // so the enumerators' values must match the order in which the fits are stored.
                const OrderFit &fit = method.fit[static_cast<std::size_t>(info.signal)];
                json.key(info.name);
                json.object([&] {
                    json.key("runs");
                    json.array([&] {
                        for (const std::size_t run : fit.runs)
                            json.integer(static_cast<std::int64_t>(run));
                    });
                    json.key("missing");
                    // A fit without a gap gives null here: one made from runs 1, 2 and 3 is
                    // written as runs [1, 2, 3] and missing null.
                    if (fit.gap == OrderGap::None)
                        json.null();
                    else
                        json.string(orderGapName(fit.gap));
                });
            }
        });
    });
}

// A quantity's members: its value, or null with its gap's name and reason.
void writeMeasureMembers(JsonWriter &json, const Measure &measure)
{
    json.key("value");
    writeNumberOrNull(json, measure.value);
    json.key("missing");
    if (measure.gap == MeasureGap::None)
        json.null();
    else
        json.string(measureGapName(measure.gap));
    json.key("reason");
    if (measure.gap == MeasureGap::None)
        json.null();
    else
        json.string(measureGapReason(measure.gap));
}

void writeStepMeasurements(JsonWriter &json, const StepMeasurements &measured)
{
    json.object([&] {
        for (const auto &quantity :
             {std::pair{"peak", &measured.peak}, std::pair{"peakTime", &measured.peakTime},
              std::pair{"overshoot", &measured.overshoot}, std::pair{"riseTime", &measured.riseTime},
              std::pair{"settling2", &measured.settling2}, std::pair{"settling5", &measured.settling5}}) {
            // The list holds pointers into measured, so no Measure is copied, and its order is the
            // order of the members in the output.
            json.key(quantity.first);
            json.object([&] { writeMeasureMembers(json, *quantity.second); });
        }
    });
}

} // namespace

std::string measurementsJson(const MeasuredRun &measured)
{
    const MeasurementComparison &comparison = measured.comparison;
    JsonWriter json;
    json.object([&] {
        json.key("method");
        json.string(methodInfo(measured.method).name);
        json.key("step");
        json.number(measured.step);
        json.key("samples");
        json.integer(measured.samples);
        json.key("steadyState");
        if (comparison.steadyState)
            json.object(
                [&] { writeSignals(json, *comparison.steadyState, [&](double value) { json.number(value); }); });
        else
            json.null();
        // Of the analysis's eigenvalues, which the run does not change.
        json.key("dampedPeriod");
        json.object([&] {
            writeMeasureMembers(json, comparison.dampedPeriod);
            json.key("from");
            json.string("eigenvalues");
        });
        // The signals' names become members of the root object itself, beside method, step and the
        // rest, so a signal must not be given one of those names.
        for (const SignalInfo &signal : kSignals) {
            json.key(signal.name);
            json.object([&] {
                json.key("run");
                writeStepMeasurements(json, signalOf(comparison.run, signal.signal));
                json.key("exact");
                writeStepMeasurements(json, signalOf(comparison.exact, signal.signal));
                json.key("difference");
                writeStepMeasurements(json, signalOf(comparison.difference, signal.signal));
            });
        }
        // Unlike the members above, this one is left out when there is nothing to report; its
        // presence alone tells that the run failed.
        if (measured.runFailure) {
            json.key("runFailure");
            json.string(*measured.runFailure);
        }
    });
    return json.text();
}

std::string studyJson(const StepStudy &study)
{
    JsonWriter json;
    json.object([&] {
        json.key("scale");
        if (study.scale)
            json.object([&] { writeSignals(json, *study.scale, [&](double scale) { json.number(scale); }); });
        else
            json.null();
        json.key("methods");
        json.array([&] {
            for (const MethodStudy &method : study.methods)
                writeMethodStudy(json, method);
        });
    });
    return json.text();
}

std::string analysisJson(const AnalysisReport &report)
{
    const CircuitAnalysis &analysis = report.analysis;
    JsonWriter json;
    json.object([&] {
        writeEquation(json, analysis.equation);
        writeModes(json, analysis.modes);
        json.key("steadyState");
        if (analysis.steadyState)
            json.object([&] { writeSignals(json, *analysis.steadyState, [&](double value) { json.number(value); }); });
        else
            json.null();
        json.key("eulerStepLimit");
        // Only the optional value is passed on, so a limit that could not be found appears as null
        // without its reason.
        writeNumberOrNull(json, analysis.eulerStepLimit.value);
        json.key("step");
        json.number(analysis.step);
        json.key("stable");
        json.boolean(analysis.stable);
        json.key("samples");
        // Dereferenced without a test: the caller must pass a report whose inputs hold a sample
        // count.
        json.integer(*report.inputs.samples);
        writeExact(json, report.exact);
        // A report with neither errors nor a run failure has no eulerError member at all, whereas
        // null means that the errors were sought and not obtained.
        if (report.eulerErrors)
            writeErrors(json, *report.eulerErrors);
        if (report.runFailure) {
            json.key("eulerError");
            json.null();
            json.key("runFailure");
            json.string(*report.runFailure);
        }
    });
    return json.text();
}

} // namespace zorvek::cli
