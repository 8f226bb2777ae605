/*
 * Collects a circuit's inputs, analysis and exact response in one report, storing a box failure
 * instead of throwing it; throwRunFailure later throws the stored failure a run meets first.
 */
#include "model/AnalysisReport.h"

#include "model/Extended.h"
#include "model/X87Control.h"

namespace zorvek {
namespace {

constexpr int kExactPoints = 11;

bool readBeforeTheCount(Box box) { return box == Box::Step || box == Box::AnalysisTime; }

} // namespace

AnalysisReport gatherAnalysis(const ParameterSource &boxes, const Outcome<EulerErrors> *eulerErrors)
{
    const detail::DefaultX87Control control;
    AnalysisReport report;
    if (eulerErrors)
        report.eulerErrors = *eulerErrors;
    try {
        // Filled in place, so that values read before a throw stay in the report.
        readAnalysisInputs(boxes, report.inputs);
    } catch (const BoxError &error) {
        report.failedBox = error;
        return report;
    }
    const CircuitParams &circuit = report.inputs.circuit;
    report.analysis = analyseCircuit(circuit, report.inputs.step);
    for (int k = 0; k < kExactPoints; ++k) {
        // The rounded k T serves as both label and argument, so time and state agree.
        const auto time = static_cast<double>(Extended(k) * Extended(report.inputs.analysisTime));
        report.exact.push_back({time, exactResponse(circuit, time)});
    }
    return report;
}

void AnalysisReport::throwRunFailure() const
{
    if (failedBox && readBeforeTheCount(failedBox->box()))
        throw *failedBox;
    // If the count and L6 both failed, the count's message wins.
    if (!inputs.samples)
        throw Error(inputs.samples.reason);
    if (failedBox)
        throw *failedBox;
}

} // namespace zorvek
