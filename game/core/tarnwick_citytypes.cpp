// The converters of the city's shared enumerations, enumerators in value order.
#include "game/core/tarnwick_citytypes.h"

namespace Tarnwick {

// Builds the three converters that tie each enumerator's text name to its value, with a default as
// the second argument. A name left out of a list has no entry here, so a new enumerator must be
// added both in the header and in its list. The header's extern declarations give these const
// objects external linkage, so the include must stay.
const cvtEnum<tGameSpeed> s_cvt_tGameSpeed_("tGameSpeed", kPaused,
                                            {{"kPaused", kPaused},
                                             {"kSnail", kSnail},
                                             {"kTurtle", kTurtle},
                                             {"kLlama", kLlama},
                                             {"kCheetah", kCheetah},
                                             {"kAfricanSwallow", kAfricanSwallow}});

// The default is the middle entry, not the one with value 0.
const cvtEnum<e_Difficulty> s_cvt_e_Difficulty_("e_Difficulty", DIFF_MEDIUM,
                                                {{"DIFF_EASY", DIFF_EASY},
                                                 {"DIFF_MEDIUM", DIFF_MEDIUM},
                                                 {"DIFF_HARD", DIFF_HARD}});

// The default has value 1, which picks side 64 from Constants::fCitySize.
const cvtEnum<e_CitySize> s_cvt_e_CitySize_("e_CitySize", CITY_SIZE_SMALL,
                                            {{"CITY_SIZE_TINY", CITY_SIZE_TINY},
                                             {"CITY_SIZE_SMALL", CITY_SIZE_SMALL},
                                             {"CITY_SIZE_MEDIUM", CITY_SIZE_MEDIUM},
                                             {"CITY_SIZE_LARGE", CITY_SIZE_LARGE},
                                             {"CITY_SIZE_HUGE", CITY_SIZE_HUGE},
                                             {"CITY_SIZE_MASSIVE", CITY_SIZE_MASSIVE}});

}  // namespace Tarnwick
