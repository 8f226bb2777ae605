/*
 * Creates and destroys the program's windows; Form1 must come first, as the others are given it as
 * parent.
 */
#include "app/Startup.h"

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "model/Transient.h"
#include "scope/Unit3.h"

namespace zorvek {

void createWindows(const QString &decimalSeparator)
{
    new TForm1(decimalSeparator);
    new TAboutBox(Form1);
    new TForm3(Form1);
}

void destroyWindows()
{
    delete Form1; // owns the other two
    // Deleting leaves the global pointers dangling, so they are cleared.
    Form1 = nullptr;
    AboutBox = nullptr;
    Form3 = nullptr;
    releaseSamples(simulationState());
}

} // namespace zorvek
