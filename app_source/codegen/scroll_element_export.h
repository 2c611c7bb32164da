// The code-generation side of the ScrollElement: setRatio, the slider's drag handlers and the arrows'
// repeating frame loop in ActionScript 2, and their class members in ActionScript 3.
#pragma once

#include <cstdint>
#include <string>

class CScrollElement;

// The snippets of one scroll element as text. SLIDER is the slider's instance path, TARGET the linked
// text's; an empty text is not registered. Nothing is made when the slider has no drag limits.
struct CScrollElementCode {
    std::string init;         // AS2: on the scroll element, initialisation code
    std::string frameLoop;    // AS2: on the scroll element, the frame loop (with a found link)
    std::string onMouseMove;  // AS2: the slider's onMouseMove (with a found link)
    std::string members;      // AS3: on the scroll element
    std::string setRatio;     // AS3: on the scroll element, member function
    std::string sliderMember; // AS3: on the slider
    std::string mouseMove;    // AS3: the slider's mouseMove
};
CScrollElementCode WriteScrollElementCode(CScrollElement* scroll, bool flash9, const char* slider, const char* target);

// Installs the ScrollElement's row of the class-script walk.
void RegisterScrollElementExport();
