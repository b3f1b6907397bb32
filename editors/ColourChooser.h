#pragma once
// The colour dialog as the editing controls see it: the dialogs register it at start-up;
// tests register fakes.
#include <cstdint>
#include <functional>

class QWidget;

// Runs the dialog with the colour (0x00BBGGRR); true, with the picked colour, after OK.
using ColourChooser = std::function<bool(std::uint32_t& colour, QWidget* parent)>;

// Installs the dialog (replacing an earlier one; an empty function removes it).
void SetColourChooser(ColourChooser chooser);
// The registered dialog; false, the colour unchanged, without one or when cancelled.
bool ChooseColour(std::uint32_t& colour, QWidget* parent);
