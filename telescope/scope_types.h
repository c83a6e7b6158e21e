// The scope types (engine parameter 34) and the telescope status codes every telescope
// operation answers with: 0 done, positive numbers are language texts to show, negative ones
// are only logged.
#pragma once

enum ScopeType {
    kScopeNone = -1,
    kScopeLx200 = 0,         // LX200 command set; Astro-Physics variant with IS_AP
    kScopeSkyComm = 1,
    kScopeTypedEncoders = 2, // encoder counts typed by the user
    kScopeProgram = 3,       // outside telescope program through files
    kScopeEncoderBox = 4,
    kScopeBridge = 5,        // the bridge library
    kScopeDigitCoded = 6,    // send-only
    kScopeLx200Readout = 7,  // LX200 position readout at 1200 baud
    kScopeNexStar = 8,       // NexStar or Ultima
};

enum ScopeStatus {
    kScopeDone = 0,
    kScopeNoPort = 557,          // the serial port cannot be opened
    kScopeNoReply = 562,         // no reply, or an incomplete or garbled one
    kScopeSlewRefused = 360,     // the LX200 refused the slew with '2'
    kScopeRefusedWith = 799,     // + (c << 12): the LX200 answered with the character c
    kScopeListEmpty = 63,
    kScopeUploaded = 1041,
    kScopeStarAdded = 1205,
    kScopeResolutionsTaken = 1337,
    kScopeUnmapped = -998,       // encoder counts cannot be mapped to the sky
    kScopeUnreadable = -999,     // the scope type cannot be read, or the NexStar read failed
};

// The bit of engine parameter 53 that asks for the periodic telescope display; the view's
// timer, the slew pad and the display command all use this one mask.
constexpr unsigned kScopeDisplayMask = 4;
