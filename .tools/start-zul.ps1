# Starts the ZUL control-plane simulator in the background and returns at once.
# The desktop panel runs it as: powershell -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden
#   -File start-zul.ps1 -NoPanel
# A second start while a control plane runs exits quietly: the simulator itself leaves when
# the port is taken. Without -NoPanel the panel is started too, when it has been built.
param(
  [switch]$NoPanel,
  [switch]$Demo,
  [Parameter(ValueFromRemainingArguments = $true)][string[]]$Rest
)
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent $PSScriptRoot
$main = Join-Path $root 'control-plane\dist\main.js'
if (-not (Test-Path -LiteralPath $main)) {
  Write-Error "start-zul: $main is missing; run the build first"
  exit 1
}
$node = Get-Command node -ErrorAction SilentlyContinue
if (-not $node) {
  Write-Error 'start-zul: Node.js is not on the PATH'
  exit 1
}

# Start-Process joins arguments with spaces, so each one is quoted for paths with spaces.
# A small young generation: a burst of events would otherwise leave V8 holding tens of megabytes
# it never gives back.
$arguments = @('--max-semi-space-size=1', ('"' + $main + '"'))
if ($Demo -or $env:ZUL_DEMO -eq '1') { $arguments += '--demo' }
foreach ($arg in $Rest) { if ($arg) { $arguments += '"' + $arg + '"' } }

$log = Join-Path $PSScriptRoot 'control-plane.log'
Start-Process -FilePath $node.Source -ArgumentList $arguments -WindowStyle Hidden `
  -RedirectStandardOutput $log -RedirectStandardError "$log.err" | Out-Null

if (-not $NoPanel) {
  $panel = Join-Path $root 'build\shell\zul-desktop.exe'
  if (Test-Path -LiteralPath $panel) { Start-Process -FilePath $panel | Out-Null }
}
exit 0
