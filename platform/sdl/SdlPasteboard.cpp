#include "platform/sdl/SdlPasteboard.h"

#include <SDL.h>

namespace morvelt {

std::string SdlPasteboard::string() const
{
    char* text = SDL_GetClipboardText(); // "" when the clipboard holds no text
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

void SdlPasteboard::setString(const std::string& text)
{
    SDL_SetClipboardText(text.c_str());
}

} // namespace morvelt
