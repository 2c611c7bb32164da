// The SWF layer's start-up registration: the export walk's rows of the unit classes and the hooks the
// timeline reaches the SWF export through (frame writer, depth base, play and stop writers).
#pragma once

void RegisterSwfClasses();
