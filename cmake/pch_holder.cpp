// Holds the precompiled headers that the program's libraries and the
// test executables share (cmake/zv.cmake).
