-- A whole auto-update run against the server named by MARROW_TEST_HTTP_PORT: the list from
-- MARROW_TEST_LIST_PATH, the files from /files/, started on the first frame update. Prints
-- each step; after the first finalize
-- it retries until the number of files left changes (the test frees a blocked target), then
-- prints "autoupdate done".
local port = tonumber(os.getenv("MARROW_TEST_HTTP_PORT"))
local listPath = os.getenv("MARROW_TEST_LIST_PATH") or "/list.txt"

local phase = "start"
local left

local function finish()
    phase = "end"
    print("autoupdate done")
end

hook.add("frameUpdate", function()
    if phase == "start" then
        -- On the first frame update, so that the test can lay out the folder first.
        print("finished before: " .. tostring(autoupdate.isUpdateFinished()))
        print("successful before: " .. tostring(select(2, autoupdate.isUpdateSuccessful())))
        print("updates before: " .. tostring(autoupdate.getUpdates()))
        print("download before: " .. tostring(autoupdate.startDownload("127.0.0.1", "/files/", port)))
        print("poll before: " .. tostring(select(3, autoupdate.pollDownload())))
        print("finalize before: " .. autoupdate.finalize())
        local versionPage = "http://127.0.0.1:" .. port .. "/version.html"
        print("version current: " .. tostring(autoupdate.checkVersion("2.0", versionPage)))
        print("version old: " .. tostring(autoupdate.checkVersion("1.0", versionPage)))
        print("version one argument: " .. tostring(autoupdate.checkVersion("2.0")))
        print("findUpdates: " .. tostring(autoupdate.findUpdates("127.0.0.1", listPath, port)))
        phase = "list"
    elseif phase == "list" then
        local done, state = autoupdate.isUpdateFinished()
        if not done then
            return
        end
        local ok, text = autoupdate.isUpdateSuccessful()
        print("list: " .. state .. " " .. tostring(ok) .. " " .. text)
        local updates = autoupdate.getUpdates()
        if not updates then
            print("no updates")
            return finish()
        end
        for _, u in ipairs(updates) do
            print("update: " .. u.file .. " " .. u.size)
        end
        print("startDownload: " .. tostring(autoupdate.startDownload("127.0.0.1", "/files/", port)))
        phase = "download"
    elseif phase == "download" then
        local total, file, current = autoupdate.pollDownload()
        if total == nil then
            print("download failed: " .. current)
            phase = "finalize"
        elseif current == "Done" then
            print("download: " .. total .. " " .. file)
            phase = "finalize"
        end
    elseif phase == "finalize" then
        left = autoupdate.finalize()
        print("finalize: " .. left)
        if left > 0 then
            phase = "retry"
        else
            finish()
        end
    elseif phase == "retry" then
        local now = autoupdate.finalize()
        if now ~= left then
            print("finalize again: " .. now)
            finish()
        end
    end
end)
