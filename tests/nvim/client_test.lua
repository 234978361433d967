-- Neovim's own LSP client attached to the built server: what the editor ends up holding after
-- opening a chapter, completing, jumping, asking for the outline and editing.
-- Runs on Neovim 0.7 and later:  ORVEL_LSP=... ORVEL_PROJECT=... nvim --headless -u NONE -n -c 'luafile client_test.lua'
-- Exit status 0 when every check passes, 1 otherwise.

local server = assert(os.getenv('ORVEL_LSP'), 'ORVEL_LSP is not set')
local root = assert(os.getenv('ORVEL_PROJECT'), 'ORVEL_PROJECT is not set')
local chapter = root .. '/chapters/tides.md'
local TIMEOUT = 10000 -- ms, for every single wait

local failures = 0
local function log(...) io.stdout:write(table.concat({ ... }, ' '), '\n') end
local function check(ok, what, detail)
  if ok then
    log('ok    ' .. what)
  else
    failures = failures + 1
    log('FAIL  ' .. what .. (detail and ('\n      ' .. detail) or ''))
  end
  return ok
end
local function show(v) return vim.inspect(v, { newline = ' ', indent = '' }) end

local function finish()
  log(failures == 0 and 'all checks passed' or (failures .. ' check(s) failed'))
  io.stdout:flush()
  vim.cmd(failures == 0 and 'qall!' or 'cquit! 1')
end

local function run()
  vim.cmd('edit ' .. vim.fn.fnameescape(chapter))
  local buf = vim.api.nvim_get_current_buf()

  local exit_code
  local client_id = vim.lsp.start_client({
    name = 'orvel',
    cmd = { server },
    root_dir = root,
    on_exit = function(code) exit_code = code end,
  })
  if not check(client_id ~= nil, 'the client starts the server') then return end
  vim.lsp.buf_attach_client(buf, client_id)

  -- Diagnostics as Neovim stores them: 0-based lines, byte columns, severities 1..4.
  local function diagnostics()
    local out = {}
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      table.insert(out, { d.lnum, d.col, d.end_lnum, d.end_col, d.severity, d.message, d.source })
    end
    table.sort(out, function(a, b)
      if a[1] ~= b[1] then return a[1] < b[1] end
      return a[2] < b[2]
    end)
    return out
  end
  local function expect_diagnostics(what, want)
    local same = vim.wait(TIMEOUT, function() return vim.deep_equal(diagnostics(), want) end, 20)
    check(same, what, 'want ' .. show(want) .. '\n      got  ' .. show(diagnostics()))
  end
  local W, I, H = vim.diagnostic.severity.WARN, vim.diagnostic.severity.INFO, vim.diagnostic.severity.HINT
  local sembr = 'multiple sentences on one line (semantic line breaks)'

  -- Columns are bytes on Neovim's side: the em dash and the e-acute are three and two bytes but one
  -- UTF-16 unit each on the wire, so any slip in the conversion moves these columns.
  expect_diagnostics('diagnostics after opening the chapter', {
    { 0, 8, 0, 11, I, 'smart punctuation \'—\' -> "--"', 'orvel' },
    { 3, 14, 3, 23, W, 'undefined citation @wave2020', 'orvel' },
    { 4, 3, 4, 5, W, 'non-ASCII U+00E9 \'é\'', 'orvel' },
    { 4, 31, 4, 43, W, 'undefined cross-reference @sec:missing', 'orvel' },
    { 5, 0, 5, 29, H, sembr, 'orvel' },
  })

  local uri = vim.uri_from_bufnr(buf)
  local function request(method, params)
    local answers, err = vim.lsp.buf_request_sync(buf, method, params, TIMEOUT)
    local answer = answers and answers[client_id]
    if not answer then return nil, 'no answer: ' .. tostring(err) end
    if answer.err then return nil, show(answer.err) end
    return answer.result
  end
  local function utf16_col(line, byte_col) return vim.str_utfindex(line, byte_col) end
  local function line_text(n) return vim.api.nvim_buf_get_lines(buf, n, n + 1, true)[1] end

  -- Outline: one flat symbol per heading, in document order.
  local symbols, err = request('textDocument/documentSymbol', { textDocument = { uri = uri } })
  local outline = {}
  for _, s in ipairs(symbols or {}) do
    table.insert(outline, { s.name, s.detail, s.kind, s.range.start.line, s.range['end'].line, s.children })
  end
  check(vim.deep_equal(outline, {
    { 'Tides — a review {#sec:tides}', 'H1', 15, 0, 0 },
    { 'Method {#sec:method}', 'H2', 15, 7, 7 },
  }), 'outline', show(outline) .. (err or ''))

  -- Go to definition from @sec:tides (line 9), then jump: the cursor lands on the label's "#",
  -- a byte column that lies two bytes past its UTF-16 column because of the em dash.
  local from = line_text(9):find('@sec:tides', 1, true) + 3 -- inside the key, 0-based byte column
  local location
  location, err = request('textDocument/definition', {
    textDocument = { uri = uri },
    position = { line = 9, character = utf16_col(line_text(9), from) },
  })
  check(location ~= nil and location.uri == uri, 'definition answers a location in the chapter', show(location) .. (err or ''))
  if location then
    vim.lsp.util.jump_to_location(location, 'utf-16')
    local cursor = vim.api.nvim_win_get_cursor(0)
    local label_col = line_text(0):find('#sec:tides', 1, true) - 1
    check(vim.deep_equal(cursor, { 1, label_col }), 'the jump puts the cursor on the label',
      'cursor ' .. show(cursor) .. ', label at {1, ' .. label_col .. '}')
  end

  -- Completion after "@": type "@TI" after a non-ASCII word, ask, apply the only item's edit.
  vim.api.nvim_buf_set_lines(buf, -1, -1, true, { 'Café data: @TI' })
  local last = vim.api.nvim_buf_line_count(buf) - 1
  local items
  items, err = request('textDocument/completion', {
    textDocument = { uri = uri },
    position = { line = last, character = utf16_col(line_text(last), #line_text(last)) },
  })
  local labels = {}
  for _, item in ipairs(items or {}) do table.insert(labels, { item.label, item.detail, item.kind }) end
  check(vim.deep_equal(labels, { { 'tide2019', 'Tidal Records of the Northern Basin', 18 } }),
    'completion after "@TI" offers tide2019 with its title', show(labels) .. (err or ''))
  if items and items[1] then
    vim.lsp.util.apply_text_edits({ items[1].textEdit }, buf, 'utf-16')
    check(line_text(last) == 'Café data: @tide2019', 'the applied completion completes the key',
      show(line_text(last)))
  end

  -- Edits reach the server: fix two lines, add a new problem; the editor's list follows.
  vim.api.nvim_buf_set_lines(buf, 3, 6, true, {
    'The survey of @thorn2018 is in the bibliography.',
    'Cafe owners saw it first; see @sec:method.',
    'The water rose and fell, as @ghost1999 predicted.',
  })
  expect_diagnostics('diagnostics after editing the buffer', {
    { 0, 8, 0, 11, I, 'smart punctuation \'—\' -> "--"', 'orvel' },
    { 5, 28, 5, 38, W, 'undefined citation @ghost1999', 'orvel' },
    { 10, 3, 10, 5, W, 'non-ASCII U+00E9 \'é\'', 'orvel' },
  })

  -- Leaving: the client shuts the server down, and the server exits cleanly.
  vim.lsp.stop_client(client_id)
  vim.wait(TIMEOUT, function() return exit_code ~= nil end, 20)
  check(exit_code == 0, 'the server exits with status 0 after shutdown and exit', 'status ' .. tostring(exit_code))
end

local ok, err = xpcall(run, debug.traceback)
check(ok, 'the test script ran to its end', err)
finish()
