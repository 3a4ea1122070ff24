-- Start-up script: the tables and functions the engine calls, and the
-- loader that runs every script below the script root once.

-- Folders and files the loader leaves alone (relative to the root): the
-- per-component scripts are run by their components, and this file has
-- already run.
local skipped = {
  ["engine/includes/interface.lua"] = true,
  ["components"] = true,
}

-- The largest script the loader runs, as the engine caps every text file.
local maxScriptBytes = 64 * 1024 * 1024

-- The identity of a folder (its device and inode, links followed), or nil
-- when it cannot be read.
local function folderId(path)
  local attributes = lfs.attributes(path)
  if not attributes then
    return nil
  end
  return attributes.dev .. ":" .. attributes.ino
end

-- Every .lua file below root .. rel, in name order (directory order is not
-- stable), as paths with '/' separators. Only regular files are taken (a
-- FIFO or a device would never end), and none past the cap. Folder links
-- are followed, but each folder is entered once (seen holds the folders
-- entered), so a link that loops back cannot run a script twice.
local function collect(root, rel, out, seen)
  local id = folderId(root .. rel)
  if not id or seen[id] then
    return
  end
  seen[id] = true
  local names = {}
  for name in lfs.dir(root .. rel) do
    if name ~= "." and name ~= ".." then
      names[#names + 1] = name
    end
  end
  table.sort(names)
  for _, name in ipairs(names) do
    local relPath = rel .. name
    if not skipped[relPath] then
      local mode = lfs.attributes(root .. relPath, "mode")
      if mode == "directory" then
        collect(root, relPath .. "/", out, seen)
      elseif mode == "file" and name:sub(-4) == ".lua" then
        if lfs.attributes(root .. relPath, "size") > maxScriptBytes then
          print("Error: " .. root .. relPath .. ": larger than 64 MB")
        else
          out[#out + 1] = root .. relPath
        end
      end
    end
  end
end

filesystem = {}

-- Runs each script once. A script that fails is reported and the others
-- still run. Scripts are text only.
function filesystem.LoadLuaFiles(root)
  local files = {}
  collect(root, "", files, {})
  for _, path in ipairs(files) do
    local chunk, err = loadfile(path, "t")
    if chunk then
      local ok, runErr = pcall(chunk)
      if not ok then
        print("Error: " .. tostring(runErr))
      end
    else
      print("Error: " .. path .. ": " .. tostring(err))
    end
  end
end

-- The live spaces by name, as the engine reports them.
gamespace = { spaces = {} }

function gamespace.AddGameSpace(name, space)
  gamespace.spaces[name] = space
end

function gamespace.RemoveGameSpace(name)
  gamespace.spaces[name] = nil
end

function LuaLoaded()
end

function PostInit()
end

-- A script-defined component was removed from its object.
function RemoveComponentFromGameObject(spaceName, ownerHandle, proxyHandle)
end
