// The folder of real Z8 images and sources that the corpus tests read: the
// environment variable Z8_CORPUS when it is set, otherwise shared/corpus
// beside the checkout (fixed when the tests are configured).
#pragma once

#include <cstdlib>
#include <string>

inline std::string corpus_dir() {
    const char* from_env = std::getenv("Z8_CORPUS");
    return from_env && *from_env ? from_env : Z8_CORPUS_DEFAULT;
}

// The message a corpus test skips with: where it looked and how to point it elsewhere.
inline std::string corpus_missing(const std::string& dir) {
    return "no corpus of Z8 images and sources at " + dir + " (set Z8_CORPUS to its folder)";
}
