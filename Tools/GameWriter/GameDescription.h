#pragma once

#include "GameWriter.h"

#include <string>

namespace Corvane::Tools {

// The text form of a game file that k7zgame reads: one statement a line, words separated by
// spaces or tabs, "#" starts a comment line, blank lines are ignored. The last word of a
// statement marked NAME or TEXT takes the rest of the line (spaces included).
//
//   version N                  format version, 0 to 255 (default 18)
//   tag QvX|QvI|QvP            header tag (default QvX)
//   identifier N               game identifier (u32; files from version 11 on)
//   aimodel NAME               an AI model attached to the main user
//   mainobjectmodel NAME       the main user's main object model (deprecated in the engine)
//   cameraobjectmodel NAME     the main user's camera object model
//   scene KIND NAME            a scene and its kind (0 for a plain scene)
//   resource TYPE NAME         a referenced resource: resource type number and name
//   model NAME                 a referenced model
//   variable NAME nil|object|hashtable
//   variable NAME number N
//   variable NAME boolean true|false
//   variable NAME string TEXT
//   variable NAME xml TEXT     XML text, or the name of an XML template resource
//   variable NAME table        a table; the "item" lines that follow fill it
//   item TYPE [VALUE]          an element of the last table, typed as for "variable"
//   option ID VALUE            a stored option (1, 4, 9, 10, 11, 12, 13, 16 to 21, 23, 24);
//                              option 24 takes a float, option 10 a signed integer
//   plugin NAME                a native plug-in the game needs
//   shaderinfo A B VALUE       a shader info: two bytes and a 64-bit value
//   shaderlink KIND KEY        a shader link: kind and the 32 hex digits of its program key
class GameDescription {
public:
    // Fills game from the text; false with a message naming the line on the first bad one.
    static bool Parse(const std::string& text, GameWriter::Game& game, std::string& error);
};

} // namespace Corvane::Tools
