/*
 * Keeps one replaceable colour dialog function for the whole program and forwards requests to it.
 */
#include "editors/ColourChooser.h"

namespace {

ColourChooser& Registered()
{
    // Created on first use, so registering works even during static initialisation.
    static ColourChooser chooser;
    return chooser;
}

} // namespace

void SetColourChooser(ColourChooser chooser)
{
    Registered() = std::move(chooser);
}

bool ChooseColour(std::uint32_t& colour, QWidget* parent)
{
    const ColourChooser& chooser = Registered();
    return chooser ? chooser(colour, parent) : false;
}
