$ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.Windows.Forms
Add-Type -AssemblyName System.Drawing
[System.Windows.Forms.Application]::EnableVisualStyles()

$exe = $env:TW_SETUP_EXE
$dir = $env:TW_SETUP_DIR
$script:phase = 'ready'
$script:worker = $null
$script:errFile = $null
$script:failed = $false

$form = New-Object System.Windows.Forms.Form
$form.Text = 'TideWhistle Radio Setup'
$form.AutoScaleDimensions = New-Object System.Drawing.SizeF(96, 96)
$form.AutoScaleMode = [System.Windows.Forms.AutoScaleMode]::Dpi
$form.ClientSize = New-Object System.Drawing.Size(550, 340)
$form.FormBorderStyle = [System.Windows.Forms.FormBorderStyle]::FixedDialog
$form.MaximizeBox = $false
$form.MinimizeBox = $false
$form.StartPosition = [System.Windows.Forms.FormStartPosition]::CenterScreen
$form.Font = New-Object System.Drawing.Font('Segoe UI', 10)
$form.BackColor = [System.Drawing.Color]::White

function Add-Control($kind, $x, $y, $w, $h, $text) {
  $c = New-Object "System.Windows.Forms.$kind"
  $c.Bounds = New-Object System.Drawing.Rectangle($x, $y, $w, $h)
  if ($text) { $c.Text = $text }
  $form.Controls.Add($c)
  $c
}

function Get-Message($err) {
  $e = $err.Exception
  while ($e.InnerException) { $e = $e.InnerException }
  $e.Message
}

$head = Add-Control 'Label' 24 23 500 38 'Install TideWhistle Radio'
$head.Font = New-Object System.Drawing.Font('Segoe UI', 19)
$desc = Add-Control 'Label' 25 76 500 55 'Set up TideWhistle Radio on your computer. Your existing favorites and settings will be kept.'
$dest = Add-Control 'Label' 25 142 500 23 'Install location'
$path = Add-Control 'TextBox' 25 168 500 26 $dir
$path.ReadOnly = $true
$desktop = Add-Control 'CheckBox' 25 209 490 28 'Create a desktop shortcut'
$launch = Add-Control 'CheckBox' 25 209 490 28 'Launch TideWhistle Radio'
$launch.Checked = $true
$launch.Visible = $false
$progress = Add-Control 'ProgressBar' 25 170 500 19 $null
$progress.Style = [System.Windows.Forms.ProgressBarStyle]::Marquee
$progress.MarqueeAnimationSpeed = 25
$progress.Visible = $false
$line = Add-Control 'Label' 0 278 550 1 $null
$line.BackColor = [System.Drawing.Color]::Gainsboro
$next = Add-Control 'Button' 310 295 105 30 'Install'
$cancel = Add-Control 'Button' 420 295 105 30 'Cancel'
$form.AcceptButton = $next
$form.CancelButton = $cancel

$timer = New-Object System.Windows.Forms.Timer
$timer.Interval = 250

function Show-Ready($text) {
  $script:phase = 'ready'
  $progress.Visible = $false
  $next.Enabled = $true
  $cancel.Enabled = $true
  $dest.Visible = $true
  $path.Visible = $true
  $desktop.Visible = $true
  $head.Text = 'Install TideWhistle Radio'
  $desc.Text = $text
}

# An error that leaves a Windows Forms event handler would bring up the crash
# dialog of .NET. Every handler runs its body through this instead: the window
# closes and the script ends with a failure status, which Setup reports.
function Invoke-Guarded([scriptblock]$body) {
  try {
    & $body
  } catch {
    $script:failed = $true
    try { $timer.Stop() } catch { }
    try { $form.Close() } catch { }
  }
}

$form.Add_FormClosing({ param($s, $e) Invoke-Guarded {
  if ($script:phase -eq 'working' -and -not $script:failed) { $e.Cancel = $true }
} })
$cancel.Add_Click({ Invoke-Guarded { $form.Close() } })

$next.Add_Click({ Invoke-Guarded {
  if ($script:phase -eq 'done') {
    if ($launch.Checked) {
      try {
        Start-Process -FilePath (Join-Path $dir 'TideWhistle Radio.exe') | Out-Null
      } catch {
        [void][System.Windows.Forms.MessageBox]::Show((Get-Message $_), 'TideWhistle Radio')
      }
    }
    $form.Close()
    return
  }
  $script:phase = 'working'
  $head.Text = 'Installing TideWhistle Radio'
  $desc.Text = 'Please keep this window open while Setup prepares the application and its audio components.'
  $dest.Visible = $false
  $path.Visible = $false
  $desktop.Visible = $false
  $progress.Visible = $true
  $next.Enabled = $false
  $cancel.Enabled = $false
  $script:errFile = Join-Path ([System.IO.Path]::GetTempPath()) ('TWSetup-' + [guid]::NewGuid().ToString('N') + '.txt')
  $flag = '0'
  if ($desktop.Checked) { $flag = '1' }
  try {
    $info = New-Object System.Diagnostics.ProcessStartInfo
    $info.FileName = $exe
    $info.Arguments = '--install ' + $flag + ' "' + $script:errFile + '"'
    $info.UseShellExecute = $false
    $info.CreateNoWindow = $true
    $script:worker = [System.Diagnostics.Process]::Start($info)
    $timer.Start()
  } catch {
    Show-Ready 'Setup could not start. Please try again.'
    [void][System.Windows.Forms.MessageBox]::Show((Get-Message $_), 'Setup')
  }
} })

$timer.Add_Tick({ Invoke-Guarded {
  if (-not $script:worker.HasExited) { return }
  $timer.Stop()
  $progress.Visible = $false
  $next.Enabled = $true
  $cancel.Enabled = $true
  if ($script:worker.ExitCode -eq 0) {
    $script:phase = 'done'
    $head.Text = 'Installation complete'
    $desc.Text = 'TideWhistle Radio is ready to use.'
    $launch.Visible = $true
    $next.Text = 'Finish'
    $cancel.Visible = $false
  } else {
    Show-Ready 'Installation could not be completed. You can try again.'
    $msg = 'Installation failed.'
    if (Test-Path -LiteralPath $script:errFile) { $msg = [System.IO.File]::ReadAllText($script:errFile) }
    [void][System.Windows.Forms.MessageBox]::Show($form, $msg, 'TideWhistle Radio Setup', [System.Windows.Forms.MessageBoxButtons]::OK, [System.Windows.Forms.MessageBoxIcon]::Error)
  }
  if (Test-Path -LiteralPath $script:errFile) { Remove-Item -LiteralPath $script:errFile -Force -ErrorAction SilentlyContinue }
  $script:worker.Dispose()
  $script:worker = $null
} })

[void]$form.ShowDialog()
$timer.Dispose()
$form.Dispose()
if ($script:failed) { exit 1 }
exit 0
