// Card images: a card's stored state as a small text file.
//
//   tavrix-sim image 1
//   type 4442
//   mem 0000 A2131091FFFF...      32 bytes per line, address in hex
//   pm 1111...                    protection bits, lowest address first
//   sm 07FFFFFF                   security bytes as stored
//   fused 0
//
// Lines starting with '#' are comments. Only type is required; what is
// missing keeps the value of a fresh card.
#ifndef TAVRIX_SIM_IMAGE_H
#define TAVRIX_SIM_IMAGE_H

#include <memory>
#include <string>

#include "card.h"

namespace tavrix::sim {

std::string format_image(const Card& card);
// Null with a reason in error for a malformed image.
std::unique_ptr<Card> parse_image(const std::string& text, std::string& error);

bool save_image(const Card& card, const std::string& path, std::string& error);
std::unique_ptr<Card> load_image(const std::string& path, std::string& error);

}  // namespace tavrix::sim

#endif
