-- GUI benchmark, LÖVE side: the picture of Marrow's GUI screen drawn the way a LÖVE game draws
-- a menu: nine-slice panels cut with love.graphics.newQuad from one atlas image (the default
-- skin's art, tools/guiskin/skin.png, with the rectangles of its manifest) and the texts with
-- love.graphics.print. The pieces are the ones the GUI draws: per window its frame (corners,
-- edges, background), the three inner edges, the title and the close button; per button a
-- nine-slice picture and its caption; per label its text; per edit box three pieces and its text.
-- BENCH_DIR is bench/gui (common.lua), BENCH_SKIN is tools/guiskin, BENCH_CLOCK the clock.lua.
local dir = os.getenv("BENCH_DIR")
local scene = assert(loadfile(dir .. "/common.lua"))()
local clock = assert(loadfile(os.getenv("BENCH_CLOCK")))()
local skinDir = os.getenv("BENCH_SKIN")
local frame, start, startCpu = 0, nil, nil
local atlas, parts, windows, font

-- The skin's states by name: the atlas rectangle of each state's frame.
local function readManifest(path)
    local frames, states = {}, {}
    for line in io.lines(path) do
        local n, x, y, w, h = line:match("^frame (%d+) %S+ rect (%d+) (%d+) (%d+) (%d+)")
        if n then frames[tonumber(n)] = { tonumber(x), tonumber(y), tonumber(w), tonumber(h) } end
        local name, f = line:match("^state (%S+) (%d+):")
        if name then states[name] = frames[tonumber(f)] end
    end
    return states
end

local function newPart(rect, sw, sh)
    return { quad = love.graphics.newQuad(rect[1], rect[2], rect[3], rect[4], sw, sh), x = rect[1], y = rect[2],
             w = rect[3], h = rect[4] }
end

function love.load()
    local file = assert(io.open(skinDir .. "/skin.png", "rb"))
    local data = love.filesystem.newFileData(file:read("*a"), "skin.png")
    file:close()
    atlas = love.graphics.newImage(data)
    local sw, sh = atlas:getDimensions()
    parts = {}
    for name, rect in pairs(readManifest(skinDir .. "/skin.manifest")) do
        parts[name] = newPart(rect, sw, sh)
    end
    -- The nine pieces of a picture with a border: corners 1:1, edges and middle stretched.
    for _, name in ipairs({ "ButtonNormal", "CloseBtnNormal" }) do
        local p, b = parts[name], 6
        p.pieces = {}
        local xs = { p.x, p.x + b, p.x + p.w - b, p.x + p.w }
        local ys = { p.y, p.y + b, p.y + p.h - b, p.y + p.h }
        for row = 1, 3 do
            for col = 1, 3 do
                p.pieces[#p.pieces + 1] = love.graphics.newQuad(xs[col], ys[row], xs[col + 1] - xs[col],
                    ys[row + 1] - ys[row], sw, sh)
            end
        end
    end
    windows = scene.windows()
    font = love.graphics.getFont()
end

local draw = love.graphics.draw
local print_ = love.graphics.print
local setColor = love.graphics.setColor

-- Part p stretched over the rectangle (x, y, w, h).
local function stretch(p, x, y, w, h)
    if w > 0 and h > 0 then draw(atlas, p.quad, x, y, 0, w / p.w, h / p.h) end
end

local function nineSlice(p, x, y, w, h)
    local b = 6
    local xs = { x, x + b, x + w - b, x + w }
    local ys = { y, y + b, y + h - b, y + h }
    local i = 0
    for row = 1, 3 do
        for col = 1, 3 do
            i = i + 1
            local pw, ph = xs[col + 1] - xs[col], ys[row + 1] - ys[row]
            local _, _, qw, qh = p.pieces[i]:getViewport()
            draw(atlas, p.pieces[i], xs[col], ys[row], 0, pw / qw, ph / qh)
        end
    end
end

local function centred(text, x, y, w, h)
    print_(text, x + math.floor((w - font:getWidth(text)) / 2), y + math.floor((h - font:getHeight()) / 2))
end

local function drawWindow(wnd)
    local x1, y1, x2, y2 = wnd.x, wnd.y, wnd.x + wnd.w, wnd.y + wnd.h
    local tl, t, tr = parts.WindowTopLeft, parts.WindowTop, parts.WindowTopRight
    local l, r, bl, b, br = parts.WindowLeft, parts.WindowRight, parts.WindowBottomLeft, parts.WindowBottom,
        parts.WindowBottomRight
    local left, right, top, bottom = math.max(tl.w, l.w), math.max(tr.w, r.w), math.max(tl.h, tr.h, t.h),
        math.max(bl.h, br.h, b.h)
    stretch(parts.WindowBackground, x1 + left, y1 + top, x2 - right - x1 - left, y2 - bottom - y1 - top)
    stretch(t, x1 + tl.w, y1, x2 - tr.w - x1 - tl.w, t.h)
    stretch(b, x1 + bl.w, y2 - b.h, x2 - br.w - x1 - bl.w, b.h)
    stretch(l, x1, y1 + tl.h, l.w, y2 - bl.h - y1 - tl.h)
    stretch(r, x2 - r.w, y1 + tr.h, r.w, y2 - br.h - y1 - tr.h)
    draw(atlas, tl.quad, x1, y1)
    draw(atlas, tr.quad, x2 - tr.w, y1)
    draw(atlas, bl.quad, x1, y2 - bl.h)
    draw(atlas, br.quad, x2 - br.w, y2 - br.h)
    local cx1, cy1 = x1 + scene.CLIENT_LEFT, y1 + scene.CLIENT_TOP
    local cx2, cy2 = x2 - scene.CLIENT_RIGHT, y2 - scene.CLIENT_BOTTOM
    local ti, li, ri = parts.WindowTopInner, parts.WindowLeftInner, parts.WindowRightInner
    stretch(ti, cx1, cy1, cx2 - cx1, ti.h)
    stretch(li, cx1, cy1, li.w, cy2 - cy1)
    stretch(ri, cx2 - ri.w, cy1, ri.w, cy2 - cy1)
    setColor(1, 1, 1, 1)
    print_(wnd.title, x1 + 10, y1 + math.floor((top - font:getHeight()) / 2))
    nineSlice(parts.CloseBtnNormal, x2 - 22, y1 + 6, 16, 16)
end

local function drawChild(wnd, c)
    local x, y = wnd.x + c.x, wnd.y + c.y
    if c.kind == "button" then
        nineSlice(parts.ButtonNormal, x, y, c.w, c.h)
        setColor(1, 1, 1, 1)
        centred(c.text, x, y, c.w, c.h)
    elseif c.kind == "label" then
        setColor(0, 0, 0, 1)
        print_(c.text, x, y)
        setColor(1, 1, 1, 1)
    else
        local l, m, r = parts.EditBoxLeft, parts.EditBoxBackground, parts.EditBoxRight
        stretch(l, x, y, l.w, c.h)
        stretch(m, x + l.w, y, c.w - l.w - r.w, c.h)
        stretch(r, x + c.w - r.w, y, r.w, c.h)
        setColor(0, 0, 0, 1)
        print_(c.text, x + 6, y + math.floor((c.h - font:getHeight()) / 2))
        setColor(1, 1, 1, 1)
    end
end

function love.draw()
    frame = frame + 1
    if frame == scene.WARMUP then start, startCpu = clock.wall(), clock.cpu() end
    for _, wnd in ipairs(windows) do
        drawWindow(wnd)
        for _, c in ipairs(wnd.children) do drawChild(wnd, c) end
    end
    if frame == scene.WARMUP + scene.FRAMES then
        scene.result("love", scene.FRAMES, clock.wall() - start, clock.cpu() - startCpu)
        love.event.quit()
    end
end
