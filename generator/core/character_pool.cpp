/*
 * Starts from a-z and appends the chosen classes, so the pool is never empty and `256 % size` in
 * draw_from_pool never divides by zero.
 */
#include "generator/core/character_pool.h"

std::string character_pool(bool upper, bool digits, bool special) {
    std::string pool = "abcdefghijklmnopqrstuvwxyz";
    if (upper) {
        pool += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    }
    if (digits) {
        pool += "0123456789";
    }
    if (special) {
        pool += "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    }
    return pool;
}
