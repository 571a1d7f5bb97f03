-- Auto-update against a file server that never completes a connection (the port in
-- MARROW_TEST_STALL_PORT), the list coming from the server in MARROW_TEST_HTTP_PORT. The first
-- run calls finalize about a second into a download from it, then resets the game while a list
-- request to it waits; the second run exits while a download from it waits. The test times
-- every frame: none may wait for the server.
local port = tonumber(os.getenv("MARROW_TEST_HTTP_PORT"))
local stall = tonumber(os.getenv("MARROW_TEST_STALL_PORT"))
local marker = io.open("stall.marker", "r")
local secondRun = marker ~= nil
if marker then
    marker:close()
end
print(secondRun and "second run" or "first run")

local phase, frames = "list", 0
hook.add("frameUpdate", function()
    frames = frames + 1
    if phase == "list" then
        if frames == 1 then
            print("findUpdates: " .. tostring(autoupdate.findUpdates("127.0.0.1", "/list.txt", port)))
        elseif autoupdate.isUpdateFinished() then
            print("startDownload: " .. tostring(autoupdate.startDownload("127.0.0.1", "/files/", stall)))
            phase, frames = "download", 0
        end
    elseif phase == "download" and frames == 30 then
        if secondRun then
            print("exitGame")
            brindle.exitGame()
            phase = "end"
        else
            print("finalize: " .. autoupdate.finalize())
            print("poll: " .. tostring(select(3, autoupdate.pollDownload())))
            print("findUpdates stalled: " .. tostring(autoupdate.findUpdates("127.0.0.1", "/list.txt", stall)))
            phase, frames = "stalled list", 0
        end
    elseif phase == "stalled list" and frames == 30 then
        io.open("stall.marker", "w"):close()
        print("resetGame")
        brindle.resetGame()
        phase = "end"
    end
end)
