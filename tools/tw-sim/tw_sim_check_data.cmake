# tw-sim check-data on the shipped data reports nothing; on a copy with a
# visual naming a missing file, an animation index beyond its sprite, an
# occupant whose bounds disagree with its drawn footprint, a palette too
# short for the rows the view reads, an edge sprite without its "Dark"
# animation, a default look without a picture, disaster warnings without
# their texts, a fire pace outside its ranges, building kinds lacking a
# number of their row or holding one out of its range, the vehicle faults and the
# texts below, and an array one number short, it reports each and exits 1.
# Run with -DTWSIM=<tw-sim> -DSOURCE=<source folder> -DWORK=<scratch>.
function(check_data data expect_rc out_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TARNWICK_DATA=${data} ${TWSIM} check-data
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "check-data on ${data} answered ${rc}, not ${expect_rc}:\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

check_data(${SOURCE}/data 0 out)

file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/data DESTINATION ${WORK})
set(game ${WORK}/data/game)
function(edit file from to)
  file(READ ${file} text)
  string(REPLACE "${from}" "${to}" edited "${text}")
  if(edited STREQUAL text)
    message(FATAL_ERROR "${file} holds no '${from}'")
  endif()
  file(WRITE ${file} "${edited}")
endfunction()
edit(${game}/buildings/deals/casino.gvf "visuals/casino.gvf" "visuals/kasino.gvf")
edit(${game}/flora/visuals/deciduous_4.gvf "AnimId = 3;" "AnimId = 120;")
edit(${game}/buildings/fire/fire_station.gvf "CellBoundsX = 2;" "CellBoundsX = 3;")
file(COPY_FILE ${game}/terrain/wave.png ${game}/palettes/palette_basic.png)
edit(${game}/terrain/edge.spr "gfxSprite::Anim Dark" "gfxSprite::Anim Shade")
# A fire whose shortest wait is above its longest, and a spread chance above 100 %.
edit(${game}/tarnwick_game.gvf "MinTimePerLevelChange = 4;" "MinTimePerLevelChange = 40;")
edit(${game}/tarnwick_game.gvf "MaxSpreadPercentage = [0, 1, 3];" "MaxSpreadPercentage = [0, 1, 300];")
# The city's sizes one number short.
edit(${game}/tarnwick_game.gvf "CityDims = [128, 255, 128];" "CityDims = [128, 255];")
# Building kinds whose rows lack a number: the zoo's water use gone, the
# school's pollution one number short, the casino's crime radius beyond a
# byte, the jail's traffic type gone and the courthouse's one the game does
# not know.
edit(${game}/buildings/parks/zoo.gvf "\tWaterUse = 10;\n" "")
edit(${game}/buildings/education/school.gvf "Pollution = [50, 50, 10, 5, 40];" "Pollution = [50, 50, 10, 5];")
edit(${game}/buildings/deals/casino.gvf "Crime = [25, 17];" "Crime = [25, 300];")
edit(${game}/buildings/police/jail.gvf "\tTrafficType = kOtherTraffic;\n" "")
edit(${game}/buildings/rewards/courthouse.gvf "TrafficType = kOtherTraffic;" "TrafficType = kSomeTraffic;")
edit(${game}/buildings/default/rubble_2.gvf "\tVisual = ~data/game/buildings/default/visuals/rubble_2.gvf;\n" "")
# A straight rail's block (rotation 0) with a node beyond the tile's grid (CR LF lines).
file(WRITE ${game}/occupants/network/sstrblk/00000a00.trb
     "0 0 0 0\r\n0\r\nrail\r\n0\r\n1\r\n2\r\n1 1 0 0 128 1\r\n2 0 33 153600\r\n2 1 300 0 128 1\r\n-1 16 0 0\r\n")
# Vehicles: a description cut short, a sprite without its picture, an
# emergency vehicle gone, a producer naming a vehicle that is not there, a
# script running a missing script, a building naming a missing producer.
file(WRITE ${game}/vehicles/00000011.vcl "1\r\n5 0 0\r\n")
file(REMOVE ${game}/vehicles/sprites/0000000d.png ${game}/vehicles/0000002b.vcl)
file(WRITE ${game}/vehicles/producers/00000009.vat "1000 1\r\n5 0 0 99\r\n")
file(WRITE ${game}/script/00000005.psc "1\r\n2 5\r\n0\r\n0\r\n77\r\n1\r\n0\r\n-\r\n")
# A move whose drawn stage count can be 0, and a producer that 41 buildings
# name which does not read (read and logged once by the buildings).
file(WRITE ${game}/script/00000001.psc "1\r\n0 2\r\n20\r\n20\r\n-\r\n")
file(WRITE ${game}/vehicles/producers/00000002.vat "0 1\r\n3 0 0 12\r\n")
edit(${game}/buildings/transit/bus_stop.gvf "VehicleProducerId = 7;" "VehicleProducerId = 70;")
edit(${WORK}/data/tw3strings/tw3stringsnewstickermessages.gvf
     "String_42C1ED2D_0000024E = T(\"Storm clouds churn on the horizon.\");\n" "")
edit(${WORK}/data/tw3strings/tw3stringsnewstickertriggered.gvf
     "String_547BA060_000000CA = T(\"Astronomers track a swarm of rocks.\");\n" "")
# Texts: a ticker line asking for a value under a name the game does not
# fill ("<x>") and one asking for a value its advice does not carry, an
# advice and a petition that are their headings again, a sentence four
# advice messages share, and help pages that are "About" and their titles.
set(texts ${WORK}/data/tw3strings)
edit(${texts}/tw3stringsadvisorticker.gvf "The toxic cloud hit <X> buildings." "The toxic cloud hit <x> buildings.")
edit(${texts}/tw3stringsadvisorticker.gvf "Earthquake damage: <X> buildings." "Earthquake damage: <X> buildings, $<Y>.")
edit(${texts}/tw3stringsadvisormessage.gvf
     "String_225ADC6B_00000016 = T(\"The pumps give less water than the city uses, and growth has stalled."
     "String_225ADC6B_00000016 = T(\"The city needs water. Ask me for the details.")
edit(${texts}/tw3stringsadvisormessage.gvf "Nothing to do for now." "Ask me for the details.")
# Four help pages that open with "About" and their titles.
foreach(page "00001388=Police stations cut crime in the streets around them.=police"
             "0000138A=Crime grows in crowded, poor and unpoliced districts and drives people and land value away.=crime"
             "0000138B=Arrested criminals need a jail.=jails" "0000138C=Fires, storms, quakes and stranger things can strike.=disasters")
  string(REPLACE "=" ";" page "${page}")
  list(GET page 0 id)
  list(GET page 1 opening)
  list(GET page 2 title)
  edit(${texts}/tw3stringsadvisorhelp.gvf "String_E26EC3B8_${id} = T(\"${opening}" "String_E26EC3B8_${id} = T(\"About ${title}.")
endforeach()
edit(${texts}/tw3stringspetitionermessage.gvf
     "The waiting rooms are full and the sick wait for hours. Build another hospital near our homes."
     "Mayor, we ask you: more hospitals, please.")

check_data(${WORK}/data 1 out)
foreach(expected
    "unfilled token: tw3stringsadvisorticker.gvf: String_C25B11C3_00000191 asks for <x>, which the game does not fill"
    "unfilled token: tw3stringsadvisorticker.gvf: String_C25B11C3_0000008C asks for <Y>, which its message String_225ADC6B_0000008C does not carry"
    "placeholder text: tw3stringsadvisormessage.gvf: String_225ADC6B_00000016 repeats its heading \"The city needs water\""
    "placeholder text: tw3stringsadvisormessage.gvf: \"ask me for the details\" is said by 4 texts"
    "placeholder text: tw3stringsadvisorhelp.gvf: \"about \\(heading\\)\" is said by 4 texts"
    "placeholder text: tw3stringspetitionermessage.gvf: String_C26DD2AB_00000002 repeats its heading \"More hospitals, please\""
    "visual: data/game/buildings/deals/casino.gvf: Visual data/game/buildings/deals/visuals/kasino.gvf is missing"
    "visual: data/game/flora/deciduous_4.gvf: Visual [^\n]*: AnimId 120 is not one of the sprite's 32 animations"
    "footprint: data/game/buildings/fire/fire_station.gvf: Visual [^\n]*: direction 1 draws \\(0.0 .. 256.0, bottom 64.0\\), the cells \\(0 .. 320.0, bottom 96.0\\)"
    "palette: Basic: 32 rows; the view reads 51"
    "edge: the terrain's \"EdgeSprite\" data/game/terrain/edge.spr has no animation \"Dark\" with frames"
    "default look: 'rubble_2' has no picture"
    "building kind: zoo \\(data/game/buildings/parks/zoo.gvf\\) lacks WaterUse \\(or holds it out of range\\)"
    "building kind: school \\(data/game/buildings/education/school.gvf\\) lacks Pollution \\(or holds it out of range\\)"
    "building kind: casino \\(data/game/buildings/deals/casino.gvf\\) lacks Crime \\(or holds it out of range\\)"
    "building kind: jail \\(data/game/buildings/police/jail.gvf\\) lacks TrafficType \\(or holds it out of range\\)"
    "building kind: courthouse \\(data/game/buildings/rewards/courthouse.gvf\\) lacks TrafficType \\(or holds it out of range\\)"
    "street data: [^\n]*SSStrtSimTrBlockAttrib::SerialRead\\(\\): 'data/game/occupants/network/sstrblk/00000a00.trb' line 9: a vehicle node lies outside"
    "street block: data/game/occupants/network/[^\n]*.gvf: \"TW3Id\" 10 rotation 0: [^\n]*00000a00.trb gives no block"
    "vehicle: data/game/vehicles/0000000d.vcl: sprite [^\n]*0000000d.spr material image [^\n]*0000000d.png does not load"
    "vehicle: data/game/vehicles/00000011.vcl gives no vehicle description"
    "street data: [^\n]*SSVehicleAttrib::SerialRead\\(\\): 'data/game/vehicles/00000011.vcl' line 3"
    "vehicle: the emergency list names the missing data/game/vehicles/0000002b.vcl"
    "vehicle: data/game/vehicles/producers/00000001.vat names data/game/vehicles/00000011.vcl, which gives no description"
    "vehicle: data/game/vehicles/producers/00000009.vat names the missing data/game/vehicles/00000063.vcl"
    "script: data/game/script/00000005.psc runs the missing data/game/script/0000004d.psc"
    "script: data/game/script/00000001.psc: instruction 1 can move no stages"
    "vehicle producer: data/game/vehicles/producers/00000002.vat does not read"
    "vehicle producer: data/game/buildings/transit/bus_stop.gvf: \"VehicleProducerId\" 70 names the missing [^\n]*00000046.vat"
    "missing news text: the tornado posts String_42C1ED2D_0000024E"
    "missing news text: the meteor shower posts String_547BA060_000000CA"
    "short array: [^\n]*data/game/tarnwick_game.gvf[^\n]*Value 'CityDims' has fewer elements than requested \\(2 of 3\\)"
    "fire pace: [^\n]*MinTimePerLevelChange 40 is above MaxTimePerLevelChange 12; MaxSpreadPercentage 300 and MinSpreadPercentage 1 at level 2 must lie in 0 to 100")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "check-data did not report '${expected}':\n${out}")
  endif()
endforeach()
# The broken producer's line: once from the producer list, once from the buildings.
string(REGEX MATCHALL "00000002.vat' line" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the broken producer was logged ${count} times, not 2:\n${out}")
endif()

# The screens: a state function that resolves to nothing, a label whose key
# the string table lacks, a screen whose only way out leads back to itself,
# a layout missing an element its window class looks up, a tutorial dialog
# whose flow layout sits in a plain container (it never runs), a style
# the network tool gives its run's end handles that the city window's style
# map lacks (the handles would be made without size or picture), and a city
# window without the monthly "Date_Pulse" or with a speed menu button that
# cannot "Flash" while the tutorial guides the player through it.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/data DESTINATION ${WORK})
set(ui ${WORK}/data/ui)
edit(${ui}/screens.gvf "Tarnwick::MainWindow::SetSeasonImage;" "Tarnwick::MainWindow::SetSeasonImages;")
edit(${ui}/frontend/mainmenu.gvf "T(\"MM_ABOUT\")" "T(\"MM_ABUOT\")")
edit(${ui}/screens.gvf
     "moregames_set.gvf; } }\n\t\t}\n\t\tState::Command Back\n\t\t{\n\t\t\tState::Function::Step { Function = StateMachine::navigate; objVariable state { Value = \"MainMenu\"; } }"
     "moregames_set.gvf; } }\n\t\t}\n\t\tState::Command Back\n\t\t{\n\t\t\tState::Function::Step { Function = StateMachine::navigate; objVariable state { Value = \"MoreGames\"; } }")
edit(${ui}/frontend/citysettings.gvf "uiSlider Slider_Seasons" "uiSlider Slider_Season")
edit(${ui}/frontend/load.gvf "Anim = \"dialog\"" "Anim = \"dialgo\"")
edit(${ui}/city/tutorial.gvf "uiFrame Tutorial" "uiContainer Tutorial")
edit(${ui}/city/city_styles.gvf "Style Button_Tool_Resize_Road" "Style Button_Tool_Resize_Rail")
edit(${ui}/city/city.gvf "\tEffectMap Date_Pulse { File = ~data/ui/fx/date_pulse.gvf; }\n" "")
edit(${ui}/city/city.gvf "EffectMap Flash { File = ~data/ui/fx/flash.gvf; } Width = 34.0; Height = 22.0;"
     "Width = 34.0; Height = 22.0;")
check_data(${WORK}/data 1 out)
foreach(expected
    "unresolved state function: data/ui/screens.gvf: Tarnwick::MainWindow::SetSeasonImages"
    "missing string: data/ui/frontend/mainmenu.gvf: T\\( \"MM_ABUOT\" \\)"
    "trapped state: MoreGames in data/ui/screens.gvf has no way out"
    "missing element: data/ui/frontend/citysettings.gvf: \\.\\.\\.Slider_Seasons \\(uiSlider\\)"
    "missing animation: data/ui/frontend/load.gvf: \"dialgo\" in data/game/ui/frames.spr"
    "flow outside a frame: [^\n]*data/ui/city/tutorial.gvf: Tutorial is no uiFrame"
    "style: \"Button_Tool_Resize_Road\" \\(uiDragButton\\) is not in the style map of data/ui/city/city.gvf"
    "missing effect: data/ui/city/city.gvf: the window defines no \"Date_Pulse\", which the game plays on it"
    "missing effect: data/ui/city/city.gvf: Speed \\(guided to by data/scenarios/tutorial.gvf\\) defines no \"Flash\"")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "check-data did not report '${expected}':\n${out}")
  endif()
endforeach()
foreach(unexpected "unreachable state" "MainMenu in data/ui/screens.gvf has no way out")
  if(out MATCHES "${unexpected}")
    message(FATAL_ERROR "check-data reported '${unexpected}' on screens that have it right:\n${out}")
  endif()
endforeach()
