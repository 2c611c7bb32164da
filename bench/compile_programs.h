// The 1,000-line programs of the compile benchmarks (bench/flash8_compile.cpp,
// bench/flash9_compile.cpp), shared with the dump of compiled bytes (bench/tools/compile_dump.cpp).
// Each text is valid in the script language and in JavaScript.
#pragma once

#include <string>

namespace compile_programs {

// 40 functions of 25 lines: for and while loops with break and continue, if-else chains, a switch
// with a default, for-in with a return, an object literal, try/catch/finally, array and text
// methods, typeof, the conditional operator.
inline std::string Flash8Program() {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        text += "function g" + n + "(a, b, list) {\n";
        text += "  var s = 0; var t = \"key\" + " + n + ";\n";
        text += "  for (var i = 0; i < a; i++) {\n";
        text += "    if (i % 3 == 0) { s += i * " + n + "; continue; } else if (i > b) break;\n";
        text += "    s = s - (b > 2 ? 1 : 2);\n";
        text += "  }\n";
        text += "  while (s > 100) { s = s / 2; }\n";
        text += "  switch (s % 4) {\n";
        text += "    case 0:\n";
        text += "      t = t + \"zero\"; break;\n";
        text += "    default:\n";
        text += "      t = t + \"many\";\n";
        text += "  }\n";
        text += "  for (var k in list) { if (list[k] == s) return k; }\n";
        text += "  var o = {x: s, y: a, name: t};\n";
        text += "  try {\n";
        text += "    o.x = o.x + list.indexOf(s);\n";
        text += "  } catch (e) {\n";
        text += "    o.y = 2;\n";
        text += "  } finally {\n";
        text += "    o.y = 1;\n";
        text += "  }\n";
        text += "  list.push(o.x); trace(t + \" \" + o.x + \" \" + list.length);\n";
        text += "  return typeof(o) == \"object\" && !(s < 0) ? s : -s;\n";
        text += "}\n";
    }
    return text;
}

// 100 functions of ten lines: a loop, conditions, an array, a call and a return.
inline std::string Flash9Program() {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        std::string n = std::to_string(i);
        text += "function f" + n + "(a, b) {\n";
        text += "  var s = 0;\n";
        text += "  for (var k = 0; k < a; k++) {\n";
        text += "    if (k % 2 == 0) s = s + k * " + n + "; else s = s - b;\n";
        text += "  }\n";
        text += "  var list = [a, b, s];\n";
        text += "  if (s > 10) { s = s % 3; }\n";
        text += "  trace(list.length + s);\n";
        text += "  return s;\n";
        text += "}\n";
    }
    return text;
}

}  // namespace compile_programs
