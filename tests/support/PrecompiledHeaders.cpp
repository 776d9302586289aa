// Nothing of its own: the unit that the test programs' shared precompiled header is built with.
