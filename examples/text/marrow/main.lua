-- Text and fonts: two sizes of a font made by marrow-fontpack (font.fnt, big.fnt), the
-- engine's built-in font, alignment, colour codes and typed text kept in a WChar.
-- Type to edit the line, BACKSPACE deletes, ENTER prints it, ESC quits.
local width, height = video.getScreenSize()
local typed = WChar("Hello")

print("text example ready: 'Marrow' is " .. table.concat({ video.getTextSize("Marrow", "big.fnt") }, " x ")
      .. " in big.fnt")

hook.add("keyCharacter", function(c)
    if c == 8 then
        if typed:length() > 0 then typed = typed:sub(1, typed:length() - 1) end
    elseif c == 13 then
        print("you typed: " .. typed:toString())
    elseif c >= 32 then
        typed:append(string.char(c % 256))
        -- append puts a space between arguments, never before the first: one char at a time.
    end
end)

hook.add("keyPress", function(key)
    if key == 27 then brindle.exitGame() end
end)

hook.add("frameRender", function()
    video.clearScreen(250, 248, 240)
    video.renderText("Big title", width / 2, 20, 1, "big.fnt", 255, 40, 40, 90)
    video.renderText("left aligned at x = 20", 20, 90, 0, nil, 255, 0, 0, 0)
    video.renderText("centred on the middle", width / 2, 120, 1, nil, 255, 0, 0, 0)
    video.renderText("right aligned at the edge", width - 20, 150, 2, nil, 255, 0, 0, 0)
    video.renderText("Colour codes: #1one #2two #3three #4four #oand back", 20, 190, 0, nil, 255, 0, 0, 0)
    video.renderText("The engine's built-in font (a warning says missing.fnt is missing)", 20, 230, 0, "missing.fnt",
                     255, 0, 90, 0)
    video.renderText("UTF-8 text: Café, Zoë, Łódź, 20 €", 20, 255, 0, nil, 255, 0, 0, 120)
    -- The typed line with a blinking cursor, measured to place the cursor.
    local w = video.getTextSize(typed:toString())
    video.renderRectangle(18, 288, 604, 28, 255, 255, 255, 255)
    video.renderText(typed, 24, 292, 0, nil, 255, 0, 0, 0)
    if math.floor(os.clock() * 2) % 2 == 0 then
        video.renderRectangle(26 + w, 292, 2, 20, 255, 0, 0, 0)
    end
    video.renderText("Type, BACKSPACE deletes, ENTER prints, ESC quits", width / 2, height - 30, 1, nil,
                     255, 100, 100, 100)
end)
